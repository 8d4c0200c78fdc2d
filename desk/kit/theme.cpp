/*
 * Turns the theme's colours and font families into what the toolkit takes: fonts in points, text
 * styles, a palette and one style sheet. installDeskFrame is the entry point at start: it
 * registers the bundled fonts, records which of the families exist, then sets locale, direction,
 * style, palette, fonts and sheet for the application. The font functions read that record through
 * presentOf, so a font built earlier names its whole family list, and one built later only the
 * families found.
 */
#include "theme.h"

#include "desk_style.h"
#include "focus_ring.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QResource>
#include <QScreen>
#include <QSet>
#include <QToolTip>
#include <QTranslator>

namespace Theme {

// Gives the opaque colour that c would show at this opacity on a white ground; the alpha of c
// itself is not used. A channel of 0 at 0.08 becomes 255 * 0.92 = 234.6, rounded to 235.
QColor overWhite(const QColor &c, qreal opacity)
{
    const auto mix = [opacity](int channel) { return qRound(channel * opacity + 255 * (1 - opacity)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

QString css(const QColor &c)
{
    // The alpha is written as QColor gives it, from 0 to 255, not as the 0 to 1 of web style
    // sheets.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace Theme

namespace {

// Sizes in this program are logical pixels; fonts take points, and the number of points per
// logical pixel depends on the platform (72 dpi on macOS, 96 elsewhere).
qreal pointsFor(qreal pixels)
{
    // Stands in when there is no screen to ask. At 96 dpi 14 pixels become 14 * 72 / 96 = 10.5
    // points; at 72 dpi they stay 14.
    qreal dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return pixels * 72.0 / dpi;
}

// The families of a font list that this computer has, in the list's order, once the bundled
// fonts are registered (installDeskFrame). The toolkit looks a family that is not installed up
// through the system's substitutions and fallbacks before it tries the next one, at the first
// use of every size and weight; the text comes out in the next installed family all the same.
std::optional<QSet<QString>> &installedFamilies()
{
    // Holds no value until installDeskFrame fills it. presentOf tells that state from a set that
    // was filled but is empty, so the optional is needed.
    static std::optional<QSet<QString>> families;
    return families;
}

QStringList presentOf(const QStringList &families)
{
    const std::optional<QSet<QString>> &installed = installedFamilies();
    // Before the fonts are registered nothing is known about the families, so the list goes
    // through unfiltered.
    if (!installed)
        return families;
    QStringList present;
    for (const QString &family : families) {
        if (installed->contains(family))
            present << family;
    }
    // If none of the families is there, the full list is kept, so that the toolkit's substitution
    // still has names to start from.
    return present.isEmpty() ? families : present;
}

QFont makeFont(const QStringList &families, qreal size, int weight)
{
    QFont font;
    // The order is one of preference: a character that the first family lacks is taken from a
    // later one.
    font.setFamilies(presentOf(families));
    font.setPointSizeF(pointsFor(size));
    // The weight is held between 100 and 900, so 950 becomes 900.
    font.setWeight(QFont::Weight(qBound(100, weight, 900)));
    font.setStyleStrategy(QFont::PreferAntialias);
    // Unhinted glyphs are not fitted to the pixel grid, so text widths follow the font size
    // closely. Text relies on that proportion when it shrinks a line to its width.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Registers a font compiled into the program. The font data stays where the resource keeps
// it (no copy of a few hundred kilobytes per face at every start) unless it is compressed.
void addResourceFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        // fromRawData does not copy, so the bytes must stay in place for as long as the font is
        // registered. Data compiled into the program does.
        QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
        return;
    }
    // Compressed data is not a font file until it is unpacked, so here the toolkit reads the
    // resource by its path and keeps its own copy.
    QFontDatabase::addApplicationFont(path);
}

QStringList bodyFamilies()
{
    // A family added here must also join the list that installDeskFrame checks. Otherwise
    // presentOf drops it as not installed, even on a computer that has it.
    return { Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily };
}

} // namespace

QFont bodyFont(qreal size, int weight)
{
    return makeFont(bodyFamilies(), size, weight);
}

TextStyle ts(qreal size, const TextOptions &options)
{
    // options.h goes through unchanged as the line-height factor that Text multiplies with the
    // font size.
    return TextStyle { bodyFont(size, options.w), options.c, options.h };
}

TextStyle display(qreal size, const QColor &c)
{
    // The body families follow the display family and supply the characters it lacks. The factor
    // 1.3 gives a 20 px heading lines of 26 px, or the font's own height if that is more.
    return TextStyle { makeFont(
                           { Theme::displayFamily, Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily },
                           size, 700),
                       c, 1.3 };
}

QPalette DeskTheme::palette() const
{
    QPalette p;
    // A palette keeps its colours per group, and a role left out would fall back to a default that
    // does not belong to the theme. So all three groups get the full set first.
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, Theme::surface);
        p.setColor(group, QPalette::Base, Theme::surface);
        p.setColor(group, QPalette::AlternateBase, Theme::rowHover);
        p.setColor(group, QPalette::Button, Theme::surface);
        p.setColor(group, QPalette::WindowText, Theme::ink);
        p.setColor(group, QPalette::Text, Theme::ink);
        p.setColor(group, QPalette::ButtonText, Theme::ink);
        p.setColor(group, QPalette::Highlight, Theme::primary);
        p.setColor(group, QPalette::HighlightedText, Theme::surface);
        p.setColor(group, QPalette::ToolTipBase, Theme::ink);
        p.setColor(group, QPalette::ToolTipText, Theme::surface);
        p.setColor(group, QPalette::PlaceholderText, Theme::hint);
        p.setColor(group, QPalette::Link, Theme::primary);
        p.setColor(group, QPalette::Mid, Theme::outline);
        p.setColor(group, QPalette::Midlight, Theme::outlineVariant);
        p.setColor(group, QPalette::Light, Theme::surface);
        p.setColor(group, QPalette::Dark, Theme::outline);
    }
    // These must come after the loop, which has just given the disabled group the same ink as the
    // others.
    p.setColor(QPalette::Disabled, QPalette::Text, Theme::hint);
    p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::hint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::hint);
    return p;
}

QFont DeskTheme::font() const
{
    // The same size that Text uses when no style is given, so plain toolkit widgets match the
    // kit's texts.
    return bodyFont(14);
}

// Writes the sheet with @names in place of colours and fills them in by plain text replacement.
// The rules on kind and sheet match dynamic properties of the widgets; a property changed after a
// widget was polished shows only once it is polished again.
QString DeskTheme::styleSheet() const
{
    using namespace Theme;
    // Minimum heights leave out the border: a chip is 30 + 2 * 1 = 32 high. A focused input has a
    // border 1 px thicker and a padding 1 px smaller, 1 + 7 against 2 + 6, so its text does not
    // move when the focus comes. Change border and padding together. A name used here without an
    // entry in the list below stays in the sheet as written, and its rule loses the colour.
    QString sheet = QStringLiteral(R"(
QWidget { color: @ink; }
QDialog, QMenu, QCalendarWidget { background: @surface; }
/* A dialog shown as a sheet: the sheet draws its white rounded card under it. */
QDialog[sheet="true"] { background: transparent; }

QPushButton {
    background: @surface; color: @ink; border: 1px solid @outline; border-radius: 8px;
    min-height: 38px; min-width: 38px; padding: 0 14px;
}
/* Every push button has a 1 px border (coloured like its ground where it shows none), so all
   kinds are 40 high: the theme's minimum of 40 x 40. */
QPushButton:hover { background: @hover; }
QPushButton:pressed { background: @highlight; }
QPushButton:disabled { color: @hint; }
QPushButton[kind="filled"] { background: @primary; color: white; border-color: @primary; }
QPushButton[kind="filled"]:hover { background: @primaryHover; border-color: @primaryHover; }
QPushButton[kind="filled"]:disabled { background: @disabledFilled; color: white; border-color: @disabledFilled; }
QPushButton[kind="danger"] { background: @error; color: white; border-color: @error; }
QPushButton[kind="danger"]:hover { background: @errorHover; border-color: @errorHover; }
QPushButton[kind="danger"]:disabled { background: @errorDisabled; color: white; border-color: @errorDisabled; }
QPushButton[kind="text"] { background: transparent; border-color: transparent; padding: 0 10px; }
QPushButton[kind="text"]:hover { background: @hover; }
QPushButton[kind="text"]:disabled { color: @hint; }
QPushButton[kind="chip"] {
    background: @surface; color: @ink; border: 1px solid @outline; border-radius: 6px;
    min-height: 30px; max-height: 30px; min-width: 0; padding: 0 12px;
}
QPushButton[kind="chip"]:hover { background: @rowHover; }
QPushButton[kind="chip"]:checked { background: @ink; color: white; border-color: @ink; }
QPushButton[kind="chip"]:disabled { background: @progressTrack; color: @hint; border-color: @progressTrack; }
QToolButton { background: transparent; border: none; border-radius: 8px; color: @muted; padding: 4px; }
QToolButton:hover { background: @hover; }
QToolButton:pressed { background: @highlight; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox {
    background: @surface; border: 1px solid @outline; border-radius: 8px;
    padding: 7px 10px; selection-background-color: @primary; selection-color: white;
}
QPlainTextEdit, QTextEdit { padding: 4px 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QDateEdit:focus,
QSpinBox:focus, QDoubleSpinBox:focus {
    border: 2px solid @primary; padding: 6px 9px;
}
QPlainTextEdit:focus, QTextEdit:focus { padding: 3px 5px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: @hint; }
QComboBox::drop-down { border: none; width: 28px; subcontrol-position: center left; }
QComboBox::down-arrow { image: url(:/icons/chevron-down.svg); width: 14px; height: 14px; }
QComboBox QAbstractItemView {
    background: @surface; border: 1px solid @outlineVariant; border-radius: 10px; padding: 4px;
    selection-background-color: @highlight; selection-color: @ink; outline: none;
}

QMenu { border: 1px solid @outlineVariant; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 8px 14px; border-radius: 6px; color: @ink; }
QMenu::item:selected { background: @highlight; }
QMenu::separator { height: 1px; background: @outlineVariant; margin: 4px 0; }

QToolTip { background: @ink; color: white; border: 1px solid @ink; border-radius: 6px; padding: 4px 8px; font-size: 12px; }

QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }
QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px; }
QScrollBar::handle:vertical { background: @thumb; border-radius: 3px; min-height: 28px; }
QScrollBar::handle:horizontal { background: @thumb; border-radius: 3px; min-width: 28px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollArea { background: transparent; border: none; }

QCheckBox { spacing: 8px; }
QCheckBox::indicator {
    width: 16px; height: 16px; border: 2px solid @outline; border-radius: 4px; background: @surface;
}
QCheckBox::indicator:checked { background: @ink; border-color: @ink; image: url(:/icons/check-white.svg); }

QTabWidget::pane { border: none; border-top: 1px solid @outlineVariant; }
QTabBar::tab { background: transparent; color: @muted; padding: 9px 14px; border: none;
    border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: @ink; border-bottom: 2px solid @ink; }
QTabBar::tab:hover { color: @ink; }

QProgressBar { background: @progressTrack; border: none; border-radius: 2px; max-height: 4px; }
QProgressBar::chunk { background: @ink; border-radius: 2px; }

QFrame[frameShape="4"], QFrame[frameShape="5"] { color: @outlineVariant; background: @outlineVariant; border: none; }

QCalendarWidget QToolButton { color: @ink; font-weight: 600; padding: 6px; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surface; border-bottom: 1px solid @outlineVariant; }
QCalendarWidget QAbstractItemView { selection-background-color: @primary; selection-color: white; outline: none; }
)");
    // The order matters, because a name is replaced wherever it occurs, even as the start of a
    // longer one. @primaryHover must come before @primary, the two longer error names before
    // @error, and @outlineVariant before @outline. With @primary first, @primaryHover would turn
    // into a colour followed by the word Hover, which does not parse. darker(112) divides the
    // brightness by 1.12.
    const QList<QPair<QString, QColor>> colours {
        { QStringLiteral("@primaryHover"), primary.darker(112) },
        { QStringLiteral("@errorHover"), error.darker(112) },
        { QStringLiteral("@errorDisabled"), overWhite(error, 0.4) },
        { QStringLiteral("@primary"), primary },
        { QStringLiteral("@ink"), ink },
        { QStringLiteral("@surface"), surface },
        { QStringLiteral("@error"), error },
        { QStringLiteral("@outlineVariant"), outlineVariant },
        { QStringLiteral("@outline"), outline },
        { QStringLiteral("@muted"), muted },
        { QStringLiteral("@hint"), hint },
        { QStringLiteral("@disabledFilled"), disabledFilled },
        { QStringLiteral("@hover"), hover },
        { QStringLiteral("@highlight"), highlight },
        { QStringLiteral("@thumb"), scrollThumb },
        { QStringLiteral("@progressTrack"), progressTrack },
        { QStringLiteral("@rowHover"), rowHover },
    };
    for (const auto &[name, colour] : colours)
        sheet.replace(name, css(colour));
    return sheet;
}

DeskTheme buildDeskTheme()
{
    return DeskTheme {};
}

void installDeskFrame(QApplication &app)
{
    // The frame is set up once per process. A second call returns at once, since it would register
    // the fonts again and add another translator.
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // The fonts come first: the family list read next contains the bundled faces only once they
    // are registered.
    for (const QString &file : QDir(QStringLiteral(":/fonts")).entryList({ QStringLiteral("*.ttf") }))
        addResourceFont(QStringLiteral(":/fonts/") + file);
    const QStringList known = QFontDatabase::families();
    QSet<QString> present;
    for (const QString &family :
         { Theme::displayFamily, Theme::bodyFamily, Theme::plexFamily, Theme::notoFamily })
        if (known.contains(family))
            present.insert(family);
    // From here on makeFont names only families that were found. This has to come before the first
    // fonts built below, the application font and the tooltip font.
    installedFamilies() = present;

    // The locale is Arabic for the toolkit's own texts (dialogs, calendar). The program's
    // own numbers and dates are always written with Latin digits (QLocale::c()).
    QLocale::setDefault(QLocale(QLocale::Arabic));
    // The application owns the translator, which must live as long as its texts are in use.
    auto *translator = new QTranslator(&app);
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The toolkit's own folder is tried first, then a translations folder beside the program; the
    // second load runs only if the first fails. If both fail, no translator is installed and the
    // toolkit's texts stay in their source language.
    if (translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                         translations)
        || translator->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);
    // Set explicitly, so the windows are laid out from right to left whether or not a translation
    // was found.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);

    const DeskTheme theme = buildDeskTheme();
    // The application takes ownership of the style.
    QApplication::setStyle(new DeskStyle);
    FocusRing::install();
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font());
    // Tooltips keep a font and palette of their own, so the application's settings are not enough
    // for them.
    QToolTip::setFont(bodyFont(12));
    QToolTip::setPalette(theme.palette());
    // Applied to the whole application, the sheet wins over the palette wherever both give a
    // colour. The palette still serves what is painted without a rule in the sheet.
    app.setStyleSheet(theme.styleSheet());
}
