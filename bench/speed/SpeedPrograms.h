#pragma once
// The built programs the speed benchmarks start, found from the benchmark's own place in the
// build tree (as the tests find theirs); scripts/bench builds them beside it.

#include "tests/support/TestSupport.h"

#include <QString>

namespace kelvra::bench::SpeedPrograms {

inline QString kelvra() { return test::buildTreePath(QStringLiteral("app/kelvra")); }
inline QString kelvraSystem() { return test::kelvraSystemProgram(); }
inline QString demoService() { return test::buildTreePath(QStringLiteral("demo/kelvra-demo-service")); }
// A bare Qt Widgets window reporting its first frame: the start-up's limit.
inline QString bareWindow() { return test::buildTreePath(QStringLiteral("bench/speed/bench_bare_window")); }
// A bare Qt Core program that reads its input and ends: the probe child's limit.
inline QString bareCore() { return test::buildTreePath(QStringLiteral("bench/speed/bench_bare_core")); }
inline QString journalOpen() { return test::buildTreePath(QStringLiteral("bench/speed/bench_journal_open")); }
inline QString prepareHome() { return test::buildTreePath(QStringLiteral("bench/speed/bench_prepare_home")); }
// The program acting as a user when asked (startup_silent_region, connect_to_connected).
inline QString programDriver() { return test::buildTreePath(QStringLiteral("bench/speed/bench_program_driver")); }

} // namespace kelvra::bench::SpeedPrograms
