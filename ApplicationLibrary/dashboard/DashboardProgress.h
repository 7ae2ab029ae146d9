#pragma once
// The plain progress indicator of the dashboard's waits, centred in the space it gets.

class QWidget;

namespace kelvra {

QWidget* dashboardProgress(QWidget* parent = nullptr);

} // namespace kelvra
