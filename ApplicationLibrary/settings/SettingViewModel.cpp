#include "ApplicationLibrary/settings/SettingViewModel.h"

#include "ApplicationLibrary/foundation/DeviceCensorship.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/Variant.h"

#include <QFontDatabase>
#include <QPointer>

namespace kelvra {

SettingViewModel::SettingViewModel(QObject* parent)
    : BaseViewModel(parent)
{
    setLoading(true);
}

QCoro::Task<void> SettingViewModel::load()
{
    QPointer<SettingViewModel> self(this);
    bool available = true;
    if (!Variant::screenshotMode) {
        if (QFontDatabase::supportsThreadedFontRendering()) {
            available = !(co_await BlockingIO::run([] { return DeviceCensorship::isFlagSuppressed(); }));
        } else {
            available = !DeviceCensorship::isFlagSuppressed();
        }
    }
    if (!self) {
        co_return;
    }
    if (m_taiwanFlagAvailable != available) {
        m_taiwanFlagAvailable = available;
        Q_EMIT taiwanFlagAvailableChanged();
    }
    setLoading(false);
}

} // namespace kelvra
