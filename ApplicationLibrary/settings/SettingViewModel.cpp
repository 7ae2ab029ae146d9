#include "ApplicationLibrary/settings/SettingViewModel.h"

#include "ApplicationLibrary/foundation/DeviceCensorship.h"
#include "Library/core/Variant.h"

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
        // Qt 6 offers no public question whether fonts may be drawn off the main thread, so
        // the small off-screen drawing runs here, where it is always allowed.
        available = !DeviceCensorship::isFlagSuppressed();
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
