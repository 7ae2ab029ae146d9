#pragma once
// What the load tests read of a running kelvra-system: its resident memory and its open
// file descriptors (from /proc); the limit of its open files, which they lower as a machine
// with a low limit would have it; and the set-up that makes the first mean something under
// AddressSanitizer.

#include <QtGlobal>

#include <sys/types.h>

namespace kelvra::test {

// VmRSS of the process in KiB; -1 when it cannot be read.
qint64 residentKiB(pid_t pid);
int descriptorCount(pid_t pid);
// The largest number among its open file descriptors; -1 when it cannot be read.
int highestDescriptor(pid_t pid);
// The (soft) limit of open files of a process of this user (prlimit); false when it cannot
// be set.
bool setDescriptorLimit(pid_t pid, qint64 limit);
qint64 descriptorLimit(pid_t pid);
// Raises this process's own soft limit of open files to `wanted`, or as far as its hard
// limit allows; returns the limit it has then.
qint64 raiseOwnDescriptorLimit(qint64 wanted);

// AddressSanitizer holds freed memory back (256 MB by default) to catch a later use of it,
// and a host's resident memory would count that as kept. A host started after this call
// holds back a little, enough for a use soon after the free. Nothing without the sanitizer.
void limitSanitizerQuarantineOfChildren();

} // namespace kelvra::test
