#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

// The program's one light theme: its colours, its two text styles and the look of every
// standard control.
namespace Theme {
inline const QColor primary { 0x1e, 0x54, 0xe6 };
inline const QColor ink { 0x19, 0x19, 0x19 };
inline const QColor surface { 0xff, 0xff, 0xff };
inline const QColor error { 0xc4, 0x30, 0x2b };
inline const QColor outline { 0xdc, 0xdc, 0xd9 };
inline const QColor outlineVariant { 0xe9, 0xe9, 0xe7 };
inline const QColor muted { 0x6b, 0x6a, 0x66 };
inline const QColor hint { 0xa5, 0xa4, 0xa0 };
inline const QColor disabledFilled { 0xb9, 0xc9, 0xf5 };
inline const QColor progressTrack { 0xf1, 0xf1, 0xef };
// The ring of a control that has the keyboard focus, like the focused field's border.
inline const QColor focusRing = primary;
// #37352f at 6 %, 8 % and 15 %.
inline const QColor hover { 0x37, 0x35, 0x2f, 15 };
inline const QColor highlight { 0x37, 0x35, 0x2f, 20 };
inline const QColor scrollThumb { 0x37, 0x35, 0x2f, 38 };

// Colours with a meaning in the kit.
inline const QColor text = ink;
inline const QColor secondary = muted;
inline const QColor faint = hint;
inline const QColor border = outlineVariant;
inline const QColor iconTile { 0xf1, 0xf1, 0xef };
inline const QColor rowHover { 0xf7, 0xf7, 0xf5 };
inline const QColor danger = error;
inline const QColor errorTint { 0xfd, 0xeb, 0xec };
inline const QColor accent = primary;
inline const QColor toastOk { 0x6f, 0xd3, 0xb8 };
inline const QColor toastError { 0xff, 0x8f, 0x8a };
// Money owed and things waiting (warning), money settled and things done (success).
inline const QColor warning { 0xb4, 0x5f, 0x06 };
inline const QColor success { 0x1f, 0x8a, 0x5b };

// Font families, most wanted first. IBM Plex Sans Arabic ships with the program; Noto Sans
// Arabic is the system's fallback.
inline const QString bodyFamily = QStringLiteral("Thmanyah");
inline const QString displayFamily = QStringLiteral("ThmanyahDisplay");
inline const QString plexFamily = QStringLiteral("IBM Plex Sans Arabic");
inline const QString notoFamily = QStringLiteral("Noto Sans Arabic");

// c over white at the given opacity, as an opaque colour.
QColor overWhite(const QColor &c, qreal opacity);
// A colour as "rgba(r, g, b, a)" for style sheets.
QString css(const QColor &c);
} // namespace Theme

// A text style: typeface, size and weight, colour, and an optional line height (a factor of
// the font size).
struct TextStyle
{
    QFont font;
    QColor color = Theme::ink;
    std::optional<qreal> height;
};

struct TextOptions
{
    QColor c = Theme::ink;
    std::optional<qreal> h = std::nullopt;
    int w = 400;
};

// Body text of the given pixel size.
TextStyle ts(qreal size, const TextOptions &options = {});
// Headline text of the given pixel size: weight 700, line height 1.3.
TextStyle display(qreal size, const QColor &c = Theme::ink);
// A font of the body families at a pixel size (which may be fractional) and weight.
QFont bodyFont(qreal size, int weight = 400);

// The look of the standard controls: the application palette, font and style sheet.
struct DeskTheme
{
    QPalette palette() const;
    QFont font() const;
    QString styleSheet() const;
};
DeskTheme buildDeskTheme();

// Sets up the application frame once: the bundled fonts, the Arabic locale with the
// toolkit's own Arabic texts for its standard controls, right-to-left layout and the theme.
void installDeskFrame(QApplication &app);
