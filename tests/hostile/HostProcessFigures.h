#pragma once
// What the load tests read of a running kelvra-system: its resident memory and its open
// file descriptors (from /proc), and the set-up that makes the first mean something under
// AddressSanitizer.

#include <QtGlobal>

#include <sys/types.h>

namespace kelvra::test {

// VmRSS of the process in KiB; -1 when it cannot be read.
qint64 residentKiB(pid_t pid);
int descriptorCount(pid_t pid);

// AddressSanitizer holds freed memory back (256 MB by default) to catch a later use of it,
// and a host's resident memory would count that as kept. A host started after this call
// holds back a little, enough for a use soon after the free. Nothing without the sanitizer.
void limitSanitizerQuarantineOfChildren();

} // namespace kelvra::test
