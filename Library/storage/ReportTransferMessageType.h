#pragma once
// The first byte of a report-transfer message: what the rest of it holds.

#include <QMetaType>
#include <QObject>

#include <cstdint>
#include <optional>

namespace kelvra {

namespace ReportTransferMessageTypeEnum {
Q_NAMESPACE

enum class ReportTransferMessageType : std::uint8_t {
    error = 0,
    report = 1,
    complete = 2,
    ack = 3,
};
Q_ENUM_NS(ReportTransferMessageType)

} // namespace ReportTransferMessageTypeEnum

using ReportTransferMessageTypeEnum::ReportTransferMessageType;

// The type of a raw byte; none for 4 and above.
constexpr std::optional<ReportTransferMessageType> reportTransferMessageType(std::uint8_t raw)
{
    if (raw > std::uint8_t(ReportTransferMessageType::ack)) {
        return std::nullopt;
    }
    return ReportTransferMessageType(raw);
}

} // namespace kelvra
