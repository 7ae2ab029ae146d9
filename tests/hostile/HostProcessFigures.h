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
// The limit of open files of a process lowered to just past its highest open descriptor:
// the gaps below it fill, and every descriptor after them fails. Restored when it ends.
class DescriptorSqueeze {
public:
    explicit DescriptorSqueeze(pid_t pid);
    ~DescriptorSqueeze() { restore(); }
    DescriptorSqueeze(const DescriptorSqueeze&) = delete;
    DescriptorSqueeze& operator=(const DescriptorSqueeze&) = delete;

    bool applied() const { return m_applied; }
    // Descriptors the process may still open.
    int gaps() const { return m_gaps; }
    // The process has none left.
    bool full() const;
    void restore();

private:
    pid_t m_pid;
    qint64 m_before = -1;
    int m_lowered = 0;
    int m_gaps = 0;
    bool m_applied = false;
};

// Raises this process's own soft limit of open files to `wanted`, or as far as its hard
// limit allows; returns the limit it has then.
qint64 raiseOwnDescriptorLimit(qint64 wanted);

// AddressSanitizer holds freed memory back (256 MB by default) to catch a later use of it,
// and a host's resident memory would count that as kept. A host started after this call
// holds back a little, enough for a use soon after the free. Nothing without the sanitizer.
void limitSanitizerQuarantineOfChildren();

} // namespace kelvra::test
