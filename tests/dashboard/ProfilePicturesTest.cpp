// Pictures of the profile card (empty, local, remote with its update time, updating, the QR
// popover) and of the picker (normal, edit mode, a drag preview, an open row menu) in
// English, Arabic and Japanese, for a person to look at.

#include "ApplicationLibrary/dashboard/DashboardIconButton.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileCard.h"
#include "ApplicationLibrary/dashboard/ProfileCardViewModel.h"
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"
#include "ApplicationLibrary/dashboard/ProfilePickerSheet.h"
#include "ApplicationLibrary/dashboard/ProfileSharePresenter.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "Library/storage/ProfileManager.h"
#include "tests/dashboard/ProfileTestSupport.h"

#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Brings the card and the picker into one state after another and saves an image of each under a
// name and a language code. The assertions only wait until a state is reached; no image is
// compared with another. The language comes from the test parameter and is set before a test
// builds its widgets, so that their texts appear in it. Within a test the pictures build on each
// other: popups are closed and the updating state is taken back before the next one.
class ProfilePicturesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        resetDashboardState();
        useSystemLanguage(QLatin1String(GetParam()));
    }
    // The language setting outlives a single test. Other tests compare English literals such as
    // "Select Profile", so it is set back here.
    void TearDown() override { useSystemLanguage(QStringLiteral("en")); }

    QString language() const { return QLatin1String(GetParam()); }
    void save(const char* name) { savePicture(fixture.window(), QLatin1String(name), language()); }

    // Builds a new owner each time, so a profile stored since the last call is listed. The card
    // sits in a page with a margin of 20, and the stretch below it takes the spare height, so the
    // card is not pulled to the full 560 of the window.
    ProfileCard* openCard(std::optional<qint64> selection)
    {
        owner = std::make_unique<ProfileOwner>(fixture.environments);
        if (selection) {
            owner->dashboard->setSelectedProfileID(*selection);
        }
        auto* card = new ProfileCard(fixture.environments, owner->dashboard->profileListBinding(), owner->dashboard->selectedProfileIDBinding({}));
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(card);
        layout->addStretch(1);
        fixture.host(page, QSize(560, 560));
        return card;
    }

    DashboardFixture fixture;
    std::unique_ptr<ProfileOwner> owner;
};

} // namespace

TEST_P(ProfilePicturesTest, card)
{
    // Comes before the first profile is stored; the empty state cannot be reached later in this
    // test.
    openCard(std::nullopt);
    save("profile-card-empty");

    // Qt reads a single ampersand in button and menu texts as a mnemonic mark and does not draw
    // it, so this name shows whether it survives.
    const qint64 local = storeProfile(QStringLiteral("Home & Office"));
    openCard(local);
    save("profile-card-local");

    const qint64 remote = storeRemoteProfile(QStringLiteral("Travel"), QStringLiteral("https://profiles.example/travel.json"),
        QDateTime::currentDateTime().addSecs(-3 * 3600));
    ProfileCard* card = openCard(remote);
    save("profile-card-remote");

    // Set directly on the view model, so no request is sent and the state lasts as long as the
    // picture needs. The drain lets the card take it up before it is saved.
    card->viewModel()->setUpdating(true);
    drain();
    save("profile-card-updating");
    card->viewModel()->setUpdating(false);

    card->viewModel()->sharing()->setShowQRCode(true);
    ASSERT_TRUE(settle([&] { return card->sharePresenter()->qrCode() && card->sharePresenter()->qrCode()->isVisible(); }));
    // The popover is a window of its own and missing from a grab of the main window, so both are
    // handed over to make one picture.
    savePictureImage(withPopup(fixture.window(), card->sharePresenter()->qrCode()), QStringLiteral("profile-card-popover"), language());
    card->sharePresenter()->qrCode()->close();

    // popup returns at once, where exec would block until the menu closes. The point is the lower
    // left corner of the button in screen coordinates.
    card->shareMenu()->popup(card->shareButton()->mapToGlobal(QPoint(0, card->shareButton()->height())));
    ASSERT_TRUE(settle([&] { return card->shareMenu()->isVisible(); }));
    savePictureImage(withPopup(fixture.window(), card->shareMenu()), QStringLiteral("profile-card-share-menu"), language());
    card->shareMenu()->close();
}

TEST_P(ProfilePicturesTest, picker)
{
    storeProfile(QStringLiteral("Home & Office"));
    storeRemoteProfile(QStringLiteral("Travel"), QStringLiteral("https://profiles.example/travel.json"),
        QDateTime::currentDateTime().addSecs(-26 * 3600));
    storeRemoteProfile(QStringLiteral("Fresh remote"), QStringLiteral("https://profiles.example/fresh.json"));
    storeICloudProfile(QStringLiteral("Laptop"));
    owner = std::make_unique<ProfileOwner>(fixture.environments);
    auto* sheet = new ProfilePickerSheet(fixture.environments, owner->dashboard->profileListBinding(), owner->dashboard->selectedProfileIDBinding({}));
    fixture.host(sheet, QSize(520, 520));
    ASSERT_TRUE(settle([&] { return sheet->rows().size() == 4; }));
    drain();
    save("profile-picker");

    ProfilePickerRow* travel = sheet->row(owner->idOf(QStringLiteral("Travel")));
    travel->openMenu();
    ASSERT_TRUE(settle([&] { return travel->menu()->isVisible(); }));
    savePictureImage(withPopup(fixture.window(), travel->menu()), QStringLiteral("profile-picker-row-menu"), language());
    travel->menu()->close();

    // No drag is carried out: the preview is made directly and painted onto a grab of the window.
    const QPixmap preview = ProfilePickerRow::dragPreview(travel->profile(), travel->width(), travel);
    QImage picture = fixture.window().grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(QPointF(30, 90), preview);
    // The painter must let go of the image before it is passed on.
    painter.end();
    savePictureImage(picture, QStringLiteral("profile-picker-drag"), language());

    sheet->viewModel()->setEditing(true);
    // The check for rows comes first because first() may not be called on an empty list.
    ASSERT_TRUE(settle([&] { return !sheet->rows().isEmpty() && sheet->rows().first()->findChild<QWidget*>(QStringLiteral("dashboard.pickerRow.delete")); }));
    drain();
    save("profile-picker-edit");
}

// Runs both tests once for each language, six runs in all. Arabic is written from right to left,
// so its pictures show the mirrored layout.
INSTANTIATE_TEST_SUITE_P(Languages, ProfilePicturesTest, ::testing::Values("en", "ar", "ja"));

} // namespace kelvra::test
