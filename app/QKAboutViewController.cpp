/*
 * Builds the About panel and fills it from an information dictionary and a distribution name. The
 * constructor takes defaults for both, and the setters can replace them before the view loads.
 * loadView() creates the labels and the button, then viewDidLoad() writes the texts into them and
 * connects the button, so it depends on loadView() having run. A later setter call changes the
 * stored value but not the labels already filled.
 */
#include "app/QKAboutViewController.h"

#include "app/AppDelegate.h"
#include "app/QKBundleInfo.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

const QString kCreditsURLKey = QStringLiteral("QKCreditsURLKey");

QLabel* centredLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QKAboutViewController::QKAboutViewController(QObject* parent)
    : ViewController(QStringLiteral("About"), parent), m_info(QKBundleInfo::infoDictionary())
{
    // Without an application delegate the distribution name stays empty until
    // setDistributionName() supplies one.
    if (const AppDelegate* delegate = AppDelegate::shared())
        m_distributionName = delegate->buildVariantName();
}

QString QKAboutViewController::versionText(const QString& shortVersion, const QString& build)
{
    // A build number alone is not shown: an empty version with build "512" gives an empty string.
    if (shortVersion.isEmpty())
        return {};
    // Not translated: the same on every system, for support requests.
    if (build.isEmpty())
        return QStringLiteral("Version %1").arg(shortVersion);
    // Both values go in with one arg() call, so a percent marker inside the version text is not
    // taken as a place for the build.
    return QStringLiteral("Version %1 (%2)").arg(shortVersion, build);
}

QWidget* QKAboutViewController::loadView()
{
    auto* view = new QWidget;
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backgroundBox = new QFrame(view);
    m_backgroundBox->setObjectName(QStringLiteral("backgroundBox"));
    m_backgroundBox->setAutoFillBackground(true);
    outer->addWidget(m_backgroundBox);

    auto* layout = new QVBoxLayout(m_backgroundBox);
    layout->setContentsMargins(40, 28, 40, 24);
    layout->setSpacing(6);
    m_nameField = centredLabel(QStringLiteral("nameField"), m_backgroundBox);
    // A fallback that stays when the dictionary has no CFBundleName.
    m_nameField->setText(QStringLiteral("Rurureru"));
    QFont nameFont = m_nameField->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    m_nameField->setFont(nameFont);
    m_versionField = centredLabel(QStringLiteral("versionField"), m_backgroundBox);
    m_distributionField = centredLabel(QStringLiteral("distributionField"), m_backgroundBox);
    m_copyrightField = centredLabel(QStringLiteral("copyrightField"), m_backgroundBox);
    m_copyrightField->setWordWrap(true);
    QFont smallFont = m_copyrightField->font();
    smallFont.setPointSizeF(smallFont.pointSizeF() * 0.85);
    m_copyrightField->setFont(smallFont);
    m_showCreditsButton = new QPushButton(L("Acknowledgments"), m_backgroundBox);
    m_showCreditsButton->setObjectName(QStringLiteral("showCreditsButton"));
    m_showCreditsButton->setAutoDefault(false);

    layout->addWidget(m_nameField);
    layout->addWidget(m_versionField);
    layout->addWidget(m_distributionField);
    layout->addSpacing(12);
    layout->addWidget(m_copyrightField);
    layout->addSpacing(12);
    // The alignment keeps the button at its natural width; without it the layout would stretch it
    // across the panel.
    layout->addWidget(m_showCreditsButton, 0, Qt::AlignHCenter);
    return view;
}

void QKAboutViewController::viewDidLoad()
{
    const QString name = m_info.value(QStringLiteral("CFBundleName")).toString();
    if (!name.isEmpty())
        m_nameField->setText(name);
    const QString copyright = m_info.value(QStringLiteral("NSHumanReadableCopyright")).toString();
    if (!copyright.isEmpty())
        m_copyrightField->setText(copyright);
    const QString version = versionText(m_info.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                                        m_info.value(QStringLiteral("CFBundleVersion")).toString());
    if (!version.isEmpty())
        m_versionField->setText(version);
    // Set without a check, unlike the fields above: an empty name simply leaves the line blank.
    m_distributionField->setText(m_distributionName);
    connect(m_showCreditsButton, &QPushButton::clicked, this, &QKAboutViewController::showAcknowledgments);
}

void QKAboutViewController::showAcknowledgments()
{
    // A failure to open the page is only logged; the panel shows no message.
    if (!QVBundledURLHandler::sharedHandler().openURLForKey(kCreditsURLKey))
        QVLog("The credits page could not be opened");
}

} // namespace rr
