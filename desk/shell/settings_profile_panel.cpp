/*
 * Edits the clinic's public profile and turns the typed texts into one change of the workspace.
 * The constructor fills the inputs, and refresh afterwards touches only the note and the two
 * buttons. On saving, the raw texts go to changesFor, which returns either a complete map of
 * changes or a refusal, so a bad coordinate never leads to a partly saved profile. Only a result
 * without a refusal reaches the desk. The map button works from the typed texts and does not
 * depend on saving.
 */
#include "settings_profile_panel.h"

#include "buttons.h"
#include "desk.h"
#include "digits.h"
#include "field.h"
#include "identity.h"
#include "platform.h"
#include "text.h"
#include "theme.h"
#include "toast.h"

#include <cmath>
#include <exception>

#include <QHBoxLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// A coordinate as typed: none when empty, else the number when it reads as one within ±limit.
struct Coordinate
{
    // Tells an empty input from a typed one. Empty is valid, since a place on the map is optional;
    // value counts only when given and valid are both true.
    bool given = false;
    bool valid = true;
    double value = 0;
};

Coordinate readCoordinate(const QString &typed, double limit)
{
    const QString text = latinDigits(typed.trimmed()).replace(QChar(0x066B), QLatin1Char('.'));
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > limit)
        return { true, false, 0 };
    return { true, true, value };
}

} // namespace

SettingsProfilePanel::SettingsProfilePanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("الملف والتواصل"), new QWidget, nullptr, parent)
{
    setObjectName(QStringLiteral("settingsProfile"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_note = new Text({}, ts(13, { .c = Theme::secondary }));
    m_note->setMode(Text::Mode::Wrap);
    column->addWidget(m_note);

    m_phone = new Field(QStringLiteral("الهاتف وواتساب"));
    column->addWidget(m_phone);
    auto *place = new QHBoxLayout;
    place->setSpacing(10);
    m_city = new Field(QStringLiteral("المدينة"));
    m_address = new Field(QStringLiteral("العنوان"));
    place->addWidget(m_city, 1);
    place->addWidget(m_address, 2);
    column->addLayout(place);
    m_hours = new Field(QStringLiteral("ساعات العمل"), { .hint = QStringLiteral("يومياً 9 صباحاً – 11 ليلاً") });
    column->addWidget(m_hours);
    auto *coordinates = new QHBoxLayout;
    coordinates->setSpacing(10);
    m_lat = new Field(QStringLiteral("خط العرض"));
    m_lng = new Field(QStringLiteral("خط الطول"));
    coordinates->addWidget(m_lat, 1);
    coordinates->addWidget(m_lng, 1);
    column->addLayout(coordinates);

    // Filled once, from the workspace as it is now; later changes of the workspace do not
    // overwrite what is being typed.
    const QVariantMap &ws = m_desk.workspace;
    m_phone->setText(s(ws.value(QStringLiteral("phone"))));
    m_city->setText(s(ws.value(QStringLiteral("city"))));
    m_address->setText(s(ws.value(QStringLiteral("address"))));
    m_lat->setText(s(ws.value(QStringLiteral("latitude"))));
    m_lng->setText(s(ws.value(QStringLiteral("longitude"))));
    // The hours sit inside the nested settings map, not beside the phone and city. Anything but a
    // map leaves the input empty.
    const QVariant settings = ws.value(QStringLiteral("settings"));
    m_hours->setText(settings.typeId() == QMetaType::QVariantMap
                         ? s(settings.toMap().value(QStringLiteral("hours")))
                         : QString());

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_save = Buttons::filled(QStringLiteral("حفظ"));
    connect(m_save, &QPushButton::clicked, this, &SettingsProfilePanel::save);
    actions->addWidget(m_save);
    actions->addStretch(1);
    m_map = Buttons::text(QStringLiteral("على الخريطة"));
    Buttons::setIcon(m_map, QStringLiteral("map"), Theme::primary);
    // The inputs are read at the click, so the map shows the place as typed, saved or not.
    connect(m_map, &QPushButton::clicked, this, [this] {
        if (UrlOpener *opener = Platform::urlOpener())
            opener->open(mapUrl(m_lat->text(), m_lng->text()));
    });
    actions->addWidget(m_map);
    column->addLayout(actions);
    // Connected after the inputs are filled; the refresh below gives the map button its first
    // state.
    connect(m_lat, &Field::changed, this, &SettingsProfilePanel::placeMapButton);
    connect(m_lng, &Field::changed, this, &SettingsProfilePanel::placeMapButton);
    refresh();
}

void SettingsProfilePanel::refresh()
{
    // The role is read on each refresh, so the save button follows a change of user. Others still
    // see the inputs, with a note that says who may edit.
    const bool owner = m_desk.userRole() == QLatin1String("owner");
    m_note->setText(owner ? QStringLiteral("هذه المعلومات تظهر في الإيصالات وعلى الخريطة الطبية في هالفورا.")
                          : QStringLiteral("يعدّلها مالك الحساب فقط."));
    m_save->setVisible(owner);
    placeMapButton();
}

void SettingsProfilePanel::placeMapButton()
{
    // One coordinate alone names no place, so the button needs both.
    m_map->setVisible(!m_lat->text().trimmed().isEmpty() && !m_lng->text().trimmed().isEmpty());
}

QUrl SettingsProfilePanel::mapUrl(const QString &lat, const QString &lng)
{
    QUrl url(Identity::mapSite + QStringLiteral("/maps"));
    QUrlQuery query;
    // For 33.5138 and 36.2765 the value of q is "33.5138,36.2765".
    query.addQueryItem(QStringLiteral("q"), lat.trimmed() + QLatin1Char(',') + lng.trimmed());
    url.setQuery(query);
    return url;
}

SettingsProfilePanel::Changes SettingsProfilePanel::changesFor(const QVariantMap &workspace,
                                                               const QString &phone, const QString &city,
                                                               const QString &address, const QString &hours,
                                                               const QString &lat, const QString &lng)
{
    // Both coordinates are checked before any change is collected. If both are wrong, the message
    // names the latitude.
    const Coordinate latitude = readCoordinate(lat, 90);
    if (!latitude.valid)
        return { {}, QStringLiteral("خط العرض رقم بين ‎-90 و90، مثل 33.5138.") };
    const Coordinate longitude = readCoordinate(lng, 180);
    if (!longitude.valid)
        return { {}, QStringLiteral("خط الطول رقم بين ‎-180 و180، مثل 36.2765.") };
    // The settings map is sent whole, so it starts from the present one and only the hours are
    // replaced. A new map with just the hours would go out without the other keys.
    const QVariant current = workspace.value(QStringLiteral("settings"));
    QVariantMap settings = current.typeId() == QMetaType::QVariantMap ? current.toMap() : QVariantMap();
    settings.insert(QStringLiteral("hours"), hours.trimmed());
    QVariantMap changes;
    // These texts go in even when empty, so an input that was cleared is sent as an empty text.
    changes.insert(QStringLiteral("phone"), phone.trimmed());
    changes.insert(QStringLiteral("city"), city.trimmed());
    changes.insert(QStringLiteral("address"), address.trimmed());
    // A key is added only for a typed coordinate; otherwise an empty input would go out as 0,
    // which is a real place.
    if (latitude.given)
        changes.insert(QStringLiteral("latitude"), latitude.value);
    if (longitude.given)
        changes.insert(QStringLiteral("longitude"), longitude.value);
    changes.insert(QStringLiteral("settings"), settings);
    return { changes, {} };
}

void SettingsProfilePanel::save()
{
    const Changes result = changesFor(m_desk.workspace, m_phone->text(), m_city->text(), m_address->text(),
                                      m_hours->text(), m_lat->text(), m_lng->text());
    // An empty refusal is the sign that the changes can be used.
    if (!result.refusal.isEmpty()) {
        toast(this, result.refusal, true);
        return;
    }
    try {
        m_desk.changeWorkspace(result.changes);
    } catch (const std::exception &e) {
        // The inputs are left as they are, so the user can try again without retyping.
        toast(this, QStringLiteral("تعذّر حفظ الملف على هذا الجهاز: ") + QString::fromUtf8(e.what()), true);
        return;
    }
    toast(this, QStringLiteral("حُفظ، ويصل إلى الموقع مع المزامنة."));
}
