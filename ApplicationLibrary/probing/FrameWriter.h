#pragma once
// The probe child's writer of frames: one compact JSON line per call, written whole to a
// file descriptor (standard output in the child) under a lock, so frames written from
// several threads at once arrive as complete, unmixed lines. Failures are dropped.

#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <mutex>

namespace kelvra::KelvraEncryptedProfileProbe {

class FrameWriter {
public:
    explicit FrameWriter(int fileDescriptor = 1) : m_fileDescriptor(fileDescriptor) {}
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    void write(const Frame& frame);

private:
    std::mutex m_lock;
    int m_fileDescriptor;
};

} // namespace kelvra::KelvraEncryptedProfileProbe
