#pragma once
// The engine's short display texts for sizes, rates and durations. They are the same in
// every locale ("." as decimal point, no grouping).
//
// Sizes and rates: below one unit step the exact integer ("0 B", "38 B", "950 bps");
// above it the value in the largest unit it reaches, with one decimal below 10 and none
// from 10 on, a trailing ".0" dropped ("1.5 KB", "5 MB", "52 MB", "249 MB"). A value that
// rounds up to the next step is written in the next unit ("999.6 KB" is "1 MB"). Negative
// values keep their sign. Units go up to E (exa).
//   ZovavuFormatBytes:       steps of 1000, units B KB MB GB TB PB EB (traffic and speeds;
//                            callers append "/s" for a speed).
//   ZovavuFormatMemoryBytes: steps of 1024, units B KB MB GB TB PB EB (so 256 * 1024 * 1024
//                            bytes is "256 MB").
//   ZovavuFormatBitrate:     bits per second in steps of 1000, units bps Kbps Mbps Gbps
//                            Tbps Pbps Ebps.
//
// Durations, from milliseconds, truncated to the unit shown, at most two units, a zero
// second unit left out: "0ms", "350ms", "12s", "5m 3s", "5m", "1h 2m", "3d 4h". Negative
// durations (clock steps) read as "0ms".

#include <QString>
#include <QtGlobal>

namespace kelvra {

QString ZovavuFormatBytes(qint64 bytes);
QString ZovavuFormatMemoryBytes(qint64 bytes);
QString ZovavuFormatBitrate(qint64 bitsPerSecond);
QString ZovavuFormatDuration(qint64 milliseconds);
// A DNS name as people read it: one trailing dot dropped ("host.tail.ts.net." is
// "host.tail.ts.net").
QString ZovavuFormatFQDN(const QString& name);

} // namespace kelvra
