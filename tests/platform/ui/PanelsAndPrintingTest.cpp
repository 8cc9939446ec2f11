/*
 * Checks file panels and printing, mostly through scripts that answer in place of the user.
 * Scripted panels hand back queued answers and record what was asked, while scripted print jobs go
 * to a PDF file that the helpers read back as text or measure as an inked area. A script is never
 * passed to the code it steers, so it has to exist before the panel or job it is to answer.
 */
#include "platform/ui/PanelScript.h"
#include "platform/ui/Panels.h"
#include "platform/ui/PrintOperation.h"
#include "platform/ui/PrintScript.h"
#include "platform/ui/SheetManager.h"
#include "tests/platform/ui/FileStatus.h"
#include "tests/support/TestSupport.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using rr::Panels;

namespace {

// The text of every page of a PDF file.
QStringList pdfPages(const QString& path)
{
    // A file that cannot be loaded gives an empty list, which fails the caller's check for at
    // least two pages.
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int page = 0; page < pdf.pageCount(); ++page) {
#if defined(__SANITIZE_ADDRESS__)
        // QtPdf 6.4 never frees the text page getAllText() loads.
        __lsan::ScopedDisabler libraryLeak;
#endif
        pages.append(pdf.getAllText(page).text());
    }
    return pages;
}

// Where the first page is inked, as shares of the page's width and height.
QRectF inkOnFirstPage(const QString& path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    const QSizeF points = pdf.pagePointSize(0);
    // Two pixels to the point: a page 595 points wide becomes 1190 pixels, so one pixel is less
    // than 0.001 of the width, well within the tolerance of 0.01.
    const QImage image = pdf.render(0, (points * 2).toSize());
    // Starts as a null rectangle and grows to enclose each dark pixel. The alpha test keeps out a
    // transparent background, which can otherwise read as black.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 64)
                ink |= QRect(x, y, 1, 1);
    return {qreal(ink.left()) / image.width(), qreal(ink.top()) / image.height(),
            qreal(ink.width()) / image.width(), qreal(ink.height()) / image.height()};
}

// A view that is black all over, so that its printed extent can be measured.
struct Ink : QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

} // namespace

TEST(Panels, ScriptedPanelsAnswerWithPathsOrCancelAndAreRecorded)
{
    QWidget window;
    rr::PanelScript script;
    // Answers are used up in the order they are queued: two paths for the first panel, a cancel
    // for the second.
    script.answer({QStringLiteral("/home/u/a.png"), QStringLiteral("/home/u/b.pdf")}).cancel();

    Panels::Options attachments;
    attachments.mimeTypeFilters = {QStringLiteral("image/png"), QStringLiteral("application/pdf")};
    attachments.allowsMultipleSelection = true;
    std::optional<QStringList> chosen;
    Panels::begin(Panels::Kind::Open, &window, attachments,
                  [&](const QStringList& paths) { chosen = paths; });
    // begin() returns before the callback runs, so `chosen` has to stay alive through the wait.
    EXPECT_FALSE(chosen.has_value()) << "a sheet answers later";
    ASSERT_TRUE(rr::test::waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosen->size(), 2);

    Panels::Options folder;
    folder.title = QStringLiteral("Choose a folder for sync");
    EXPECT_TRUE(Panels::run(Panels::Kind::ChooseFolder, folder).isEmpty()) << "scripted cancel";
    EXPECT_TRUE(Panels::run(Panels::Kind::Save, {}).isEmpty()) << "no answer left: cancelled";

    // The cancelled panel and the one without an answer are recorded as well.
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown()[0].kind, Panels::Kind::Open);
    EXPECT_TRUE(script.shown()[0].asSheet);
    EXPECT_EQ(script.shown()[0].options.mimeTypeFilters, attachments.mimeTypeFilters);
    EXPECT_EQ(script.shown()[1].options.title, QStringLiteral("Choose a folder for sync"));
}

TEST(Panels, ARealPanelIsASheetOfTheWindowAndOrderingOutCancelsIt)
{
    // No script exists in this test, so begin() opens a real QFileDialog.
    QWidget window;
    window.show();
    Panels::Options options;
    options.message = QStringLiteral("Choose a folder to grant Rurureru permission to access it for sync.");
    options.prompt = QStringLiteral("Choose");
    std::optional<QStringList> chosen;
    Panels::begin(Panels::Kind::ChooseFolder, &window, options,
                  [&](const QStringList& paths) { chosen = paths; });

    auto* dialog = qobject_cast<QFileDialog*>(rr::SheetManager::shared().attachedSheet(&window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // One matching label anywhere in the dialog is enough; where it sits is not checked.
    bool messageShown = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        messageShown |= label->text() == options.message;
    EXPECT_TRUE(messageShown);

    // Ordering out runs the callback before it returns, so no wait is needed. An empty list stands
    // for cancel.
    rr::SheetManager::shared().orderOutSheets(&window);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->isEmpty());
}

TEST(PrintOperation, TextRunsOverPagesIntoAPrivatePdfFile)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("text.pdf"));
    QTextDocument text;
    QString longText = QStringLiteral("Rurureru Sync Key\n");
    for (int line = 0; line < 120; ++line)
        longText += QStringLiteral("line %1\n").arg(line);
    text.setPlainText(longText);

    rr::PrintScript script;
    // One entry for each run of the job below: the first prints, the second is cancelled.
    script.printToPdf(pdf).cancel();
    rr::PrintOperation job = rr::PrintOperation::forTextDocument(&text);
    job.setJobTitle(QStringLiteral("Sync Key"));
    EXPECT_TRUE(job.runModal());
    EXPECT_FALSE(job.runModal()) << "cancelled";

    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Rurureru Sync Key")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("line 119")));
    EXPECT_EQ(rr::test::modeOf(pdf), 0600u);
    EXPECT_EQ(script.jobs(), (QStringList{QStringLiteral("Sync Key"), QStringLiteral("Sync Key")}));
    // Hidden files are listed too, so a leftover staging file whose name starts with a dot would
    // be seen.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("text.pdf")})
        << "no staging file is left behind";
}

TEST(PrintOperation, AViewPrintsAtItsOwnSizeAndShrinksOnlyToFitThePage)
{
    QTemporaryDir folder;
    rr::PrintInfo info;
    // The order is left, top, right, bottom, so the ink should begin 20 points from the left and
    // right at the top edge.
    info.margins = QMarginsF(20, 0, 20, 20);
    const qreal pageWidth = info.pageSize.size(QPageSize::Point).width();
    // For a page 595 points wide, 480 pixels are 360 points, a share of 0.605. 4000 pixels would
    // be 3000 points, so the view shrinks to the 555 points between the margins, a share of 0.933.
    const struct {
        int width;
        qreal expectedShare; // of the page's width
    } cases[] = {
        {480, 480 * 72 / 96.0 / pageWidth},   // 96 pixels to the inch
        {4000, (pageWidth - 40) / pageWidth}, // as wide as the space between the margins
    };
    for (const auto& c : cases) {
        Ink view;
        view.resize(c.width, 100);
        const QString pdf = folder.filePath(QStringLiteral("view-%1.pdf").arg(c.width));
        rr::PrintScript script;
        script.printToPdf(pdf);
        std::optional<bool> printed;
        QWidget window;
        // The operation is a temporary that ends with this statement, while its result may arrive
        // later through the callback.
        rr::PrintOperation::forView(&view, info).runModalForWindow(&window, [&](bool done) {
            printed = done;
        });
        // Waits for an answer first; the next check then tells a finished job from a failed one.
        ASSERT_TRUE(rr::test::waitUntil([&] { return printed.has_value(); }));
        ASSERT_TRUE(*printed);

        const QRectF ink = inkOnFirstPage(pdf);
        EXPECT_NEAR(ink.width(), c.expectedShare, 0.01) << c.width;
        EXPECT_NEAR(ink.left(), 20 / pageWidth, 0.01) << c.width;
        EXPECT_NEAR(ink.top(), 0, 0.01) << c.width;
    }
}

TEST(PrintOperation, AFolderThatCannotBeWrittenIsAnError)
{
    QTextDocument text(QStringLiteral("x"));
    rr::Error error;
    // Takes the path directly, so no script is needed. The missing folder is reported by the
    // return value and the error together.
    EXPECT_FALSE(rr::PrintOperation::forTextDocument(&text).printToPdf(
        QStringLiteral("/nonexistent/dir/out.pdf"), &error));
    EXPECT_FALSE(error.isNull());
}
