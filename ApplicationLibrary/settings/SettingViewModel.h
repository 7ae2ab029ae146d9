#pragma once
// Whether the settings may offer the flag the device-censorship test draws: loading until
// load() has run, then true in screenshot mode or when the system draws that flag in colour.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

namespace kelvra {

class SettingViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool taiwanFlagAvailable READ taiwanFlagAvailable NOTIFY taiwanFlagAvailableChanged)

public:
    explicit SettingViewModel(QObject* parent = nullptr);

    bool taiwanFlagAvailable() const { return m_taiwanFlagAvailable; }

    // Never throws.
    QCoro::Task<void> load();

Q_SIGNALS:
    void taiwanFlagAvailableChanged();

private:
    bool m_taiwanFlagAvailable = false;
};

} // namespace kelvra
