#pragma once

#include "value.h"

#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The dental vocabulary: the codes a dental item may carry, the tooth faces, the item
// statuses and what the items of one tooth add up to. Nothing here touches the store.

// A colour of the dental vocabulary as red, green and blue (0xRRGGBB); a default one is no
// colour. The charts paint it as a QColor (dental_colors.h).
class CodeColor
{
public:
    constexpr CodeColor() = default;
    constexpr explicit CodeColor(quint32 rgb)
        : m_rgb(rgb & 0xffffffu)
        , m_valid(true)
    { }

    bool isValid() const { return m_valid; }
    quint32 rgb() const { return m_rgb; }
    // "#rrggbb" in lower case ("#000000" for no colour).
    QString name() const;
    bool operator==(const CodeColor &other) const = default;

private:
    quint32 m_rgb = 0;
    bool m_valid = false;
};

// One entry of the code table.
struct DentalCode
{
    QString code; // as stored in cl_dental_items.code and cl_services.code
    QString label;
    CodeColor color;
    bool isFinding = false; // a condition found in the mouth: stored "existing", unpriced, outside plans
    bool isSurface = false; // stored with the faces chosen for its tooth
    bool isGeneral = false; // the whole mouth (or one jaw for an appliance): stored once with tooth 0
};

// The 23 codes, in the order the tools list them.
const QList<DentalCode> &dentalCodes();
// The entry of a code, or none for a code outside the table.
std::optional<DentalCode> dentalCode(const QVariant &code);

// Main-code priority of a code: how much of the tooth it stands for. 0 for codes that never
// become a tooth's main code (findings, extraction, general and unknown codes).
int codeRank(const QVariant &code);

// The orthodontic codes and their appliance kinds ("metal", "ceramic", "aligner",
// "retainer"), in table order.
const QList<QPair<QString, QString>> &orthoKinds();
// The appliance kind of an orthodontic code; empty for every other code.
QString orthoKind(const QVariant &code);
// The first orthodontic code of an appliance kind; empty for an unknown kind.
QString orthoCode(const QString &kind);

// The faces as (letter, Arabic name), in the order M, O, D, B, L; surfaces texts keep it.
const QList<QPair<QString, QString>> &faceNames();

// Item statuses ("planned", "done", "existing") as (key, label), and the label of one
// status (empty for another value).
const QList<QPair<QString, QString>> &dentalStatuses();
QString dentalStatusLabel(const QVariant &status);

// What the items of one tooth add up to, as the flat chart and the 3D mouth draw it.
struct ToothState
{
    bool absent = false; // missing, or extracted (an implant brings it back)
    QString code; // the main code: highest priority among done and existing work; empty for none
    QStringList findings; // finding codes, in item order (repeats kept)
    QStringList planned; // planned codes, in item order (repeats kept)
    QList<QPair<QString, CodeColor>>
        faces; // face letter -> colour of the last item naming it, in first-coloured order

    // The colour of a face, invalid when the face is not coloured.
    CodeColor face(const QString &letter) const;
    bool operator==(const ToothState &other) const = default;
};

// Folds the items of one tooth, oldest first.
ToothState toothState(const Rows &items);

// The four face letters of a tooth's cell: top, first side, second side, bottom. The centre
// is always "O".
QStringList toothFaces(int tooth);

// The colour of a code, #64748b when it is not in the table.
CodeColor codeColor(const QVariant &code);
// The label of a code, the code's own text when it is not in the table.
QString dentalLabel(const QVariant &code);
// Where an item is: its tooth number, "الفك العلوي", "الفك السفلي" or "كامل الفم".
QString dentalPlace(const Row &item);
// The item's one-line title: label · place, then (faces) when it has faces.
QString dentalTitle(const Row &item);

// The appliance kind a jaw wears, one entry per jaw; empty for none.
struct OrthoJaws
{
    QString upper;
    QString lower;

    bool operator==(const OrthoJaws &other) const = default;
};

// The appliances worn now (done or existing) and after the planned treatment.
struct DentalOrtho
{
    OrthoJaws now;
    OrthoJaws after;

    // {"now": {"upper": kind or null, "lower": …}, "after": {…}}, as the 3D model takes it.
    QVariantMap toMap() const;
    bool operator==(const DentalOrtho &other) const = default;
};

// The appliances of a patient's items (every item of the patient that is not deleted).
DentalOrtho dentalOrtho(const Rows &items);
