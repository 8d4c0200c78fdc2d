/*
 * Holds the fixed tables of the dental vocabulary and works out what a set of item rows means.
 * Lookups by code go through one hash built from dentalCodes(), and colours, labels and titles
 * fall back to defaults for a code outside it. toothState folds the rows of one tooth into what is
 * drawn, so the order of its rows matters. dentalOrtho instead compares time stamps to find the
 * appliance of each jaw. The tables are function-local statics, built on first use and constant
 * afterwards.
 */
#include "dental_codes_data.h"

#include <QHash>

namespace {

// Given to codes outside the table, so that an unknown code still gets a valid colour.
constexpr CodeColor kUnknownColor(0x64748b);

DentalCode entry(const char *code, const QString &label, quint32 color, bool finding, bool surface,
                 bool general)
{
    return { QString::fromLatin1(code), label, CodeColor(color), finding, surface, general };
}

// The table's entries by code.
const QHash<QString, DentalCode> &codeIndex()
{
    // Built once, on the first lookup, from the whole table. The references and iterators handed
    // out stay valid because the hash never changes afterwards.
    static const QHash<QString, DentalCode> index = [] {
        QHash<QString, DentalCode> byCode;
        for (const DentalCode &code : dentalCodes())
            byCode.insert(code.code, code);
        return byCode;
    }();
    return index;
}

// The text a done_at or created_at stamp is ordered by, then the id.
QPair<QString, QString> orderKey(const Row &item)
{
    // Stamps are compared as text, so done_at wins over created_at only by being present. The id
    // settles equal stamps, which keeps the result the same whatever order the rows come in.
    QString moment = s(item.value(QStringLiteral("done_at")));
    if (moment.isEmpty())
        moment = s(item.value(QStringLiteral("created_at")));
    return { moment, s(item.value(QStringLiteral("id"))) };
}

// The appliance kinds a jaw wears now and after the planned work.
QPair<QString, QString> jawOrtho(const Rows &items, const QString &jaw)
{
    // An empty optional means no matching item yet, which differs from an item whose stamp is
    // empty.
    std::optional<QPair<QString, QString>> nowKey;
    std::optional<QPair<QString, QString>> plannedKey;
    QString now;
    QString planned;
    for (const Row &item : items) {
        const QString kind = orthoKind(item.value(QStringLiteral("code")));
        if (kind.isEmpty())
            continue;
        const QString itemJaw = s(item.value(QStringLiteral("jaw")));
        // An appliance without a jaw counts for both jaws; one that names a jaw counts for that
        // jaw only.
        if (!itemJaw.isEmpty() && itemJaw != jaw)
            continue;
        const QString status = s(item.value(QStringLiteral("status")));
        const QPair<QString, QString> key = orderKey(item);
        if (status == QLatin1String("done") || status == QLatin1String("existing")) {
            // The latest key wins, and on equal keys the later row. With metal braces done first
            // and a retainer done after them, the jaw now wears the retainer.
            if (!nowKey || !(key < *nowKey)) {
                nowKey = key;
                now = kind;
            }
        } else if (status == QLatin1String("planned")) {
            if (!plannedKey || !(key < *plannedKey)) {
                plannedKey = key;
                planned = kind;
            }
        }
    }
    // Without planned work the jaw keeps what it wears, so a jaw with metal braces and no plan
    // gives metal for both. A planned retainer changes only the second value, whatever its stamp
    // is next to the worn appliance's.
    return { now, plannedKey ? planned : now };
}

QVariant kindOrNull(const QString &kind)
{
    // A null variant stands for no appliance, where an empty string would read as a kind.
    return kind.isEmpty() ? QVariant() : QVariant(kind);
}

QVariantMap jawsMap(const OrthoJaws &jaws)
{
    return { { QStringLiteral("upper"), kindOrNull(jaws.upper) },
             { QStringLiteral("lower"), kindOrNull(jaws.lower) } };
}

} // namespace

QString CodeColor::name() const
{
    // Padding to six digits keeps leading zeros: 0x0891b2 gives "#0891b2", not "#891b2".
    return QLatin1Char('#') + QStringLiteral("%1").arg(m_rgb, 6, 16, QLatin1Char('0'));
}

const QList<DentalCode> &dentalCodes()
{
    // The three flags at the end of each entry are finding, surface and general, in that order.
    // Codes must stay unique, since the hash in codeIndex keeps only the last entry of a code.
    static const QList<DentalCode> codes = {
        entry("caries", QStringLiteral("تسوس"), 0xdc2626, true, true, false),
        entry("fracture", QStringLiteral("كسر"), 0xea580c, true, false, false),
        entry("abscess", QStringLiteral("خراج"), 0xbe123c, true, false, false),
        entry("impacted", QStringLiteral("منطمر"), 0x64748b, true, false, false),
        entry("missing", QStringLiteral("مفقود"), 0x94a3b8, true, false, false),
        entry("filling", QStringLiteral("حشوة"), 0x2563eb, false, true, false),
        entry("sealant", QStringLiteral("حشوة وقائية"), 0x0891b2, false, true, false),
        entry("pulpotomy", QStringLiteral("بتر لب"), 0x9333ea, false, false, false),
        entry("rct", QStringLiteral("معالجة لبية"), 0x7c3aed, false, false, false),
        entry("post", QStringLiteral("وتد"), 0x6d28d9, false, false, false),
        entry("crown", QStringLiteral("تاج"), 0xd97706, false, false, false),
        entry("bridge", QStringLiteral("جسر"), 0xb45309, false, false, false),
        entry("veneer", QStringLiteral("قشرة تجميلية"), 0xca8a04, false, false, false),
        entry("extraction", QStringLiteral("قلع"), 0x475569, false, false, false),
        entry("implant", QStringLiteral("زراعة"), 0x1d5bff, false, false, false),
        entry("scaling", QStringLiteral("تنظيف وتلميع"), 0x059669, false, false, true),
        entry("whitening", QStringLiteral("تبييض"), 0x16a34a, false, false, true),
        entry("xray", QStringLiteral("صورة شعاعية"), 0x0284c7, false, false, true),
        entry("ortho", QStringLiteral("تقويم ثابت معدني"), 0xdb2777, false, false, true),
        entry("ortho_ceramic", QStringLiteral("تقويم ثابت شفاف (خزفي)"), 0xec4899, false, false, true),
        entry("aligner", QStringLiteral("تقويم شفاف متحرك (Aligners)"), 0x0891b2, false, false, true),
        entry("retainer", QStringLiteral("مثبّت بعد التقويم"), 0x9d174d, false, false, true),
        entry("denture", QStringLiteral("طقم أسنان"), 0xa16207, false, false, true),
    };
    return codes;
}

std::optional<DentalCode> dentalCode(const QVariant &code)
{
    const auto found = codeIndex().constFind(s(code));
    if (found == codeIndex().constEnd())
        return std::nullopt;
    // Returns a copy, so the caller can't alter the table.
    return *found;
}

int codeRank(const QVariant &code)
{
    // Only the order of the numbers counts. A code added to the table but not here ranks 0 and so
    // never becomes a tooth's main code.
    static const QHash<QString, int> ranks = {
        { QStringLiteral("filling"), 1 },   { QStringLiteral("sealant"), 1 },
        { QStringLiteral("pulpotomy"), 2 }, { QStringLiteral("rct"), 3 },
        { QStringLiteral("post"), 3 },      { QStringLiteral("crown"), 5 },
        { QStringLiteral("bridge"), 5 },    { QStringLiteral("veneer"), 4 },
        { QStringLiteral("implant"), 6 },
    };
    return ranks.value(s(code), 0);
}

const QList<QPair<QString, QString>> &orthoKinds()
{
    static const QList<QPair<QString, QString>> kinds = {
        { QStringLiteral("ortho"), QStringLiteral("metal") },
        { QStringLiteral("ortho_ceramic"), QStringLiteral("ceramic") },
        { QStringLiteral("aligner"), QStringLiteral("aligner") },
        { QStringLiteral("retainer"), QStringLiteral("retainer") },
    };
    return kinds;
}

QString orthoKind(const QVariant &code)
{
    const QString text = s(code);
    // Goes through the pairs in order and stops at the first match, as orthoCode does in the other
    // direction.
    for (const auto &[orthoCode, kind] : orthoKinds()) {
        if (orthoCode == text)
            return kind;
    }
    return {};
}

QString orthoCode(const QString &kind)
{
    for (const auto &[code, codeKind] : orthoKinds()) {
        if (codeKind == kind)
            return code;
    }
    return {};
}

const QList<QPair<QString, QString>> &faceNames()
{
    static const QList<QPair<QString, QString>> faces = {
        { QStringLiteral("M"), QStringLiteral("إنسي") },  { QStringLiteral("O"), QStringLiteral("إطباقي") },
        { QStringLiteral("D"), QStringLiteral("وحشي") },  { QStringLiteral("B"), QStringLiteral("دهليزي") },
        { QStringLiteral("L"), QStringLiteral("لساني") },
    };
    return faces;
}

const QList<QPair<QString, QString>> &dentalStatuses()
{
    static const QList<QPair<QString, QString>> statuses = {
        { QStringLiteral("planned"), QStringLiteral("مخطط") },
        { QStringLiteral("done"), QStringLiteral("منجز") },
        { QStringLiteral("existing"), QStringLiteral("موجود سابقاً") },
    };
    return statuses;
}

QString dentalStatusLabel(const QVariant &status)
{
    const QString text = s(status);
    for (const auto &[key, label] : dentalStatuses()) {
        if (key == text)
            return label;
    }
    return {};
}

CodeColor ToothState::face(const QString &letter) const
{
    // A tooth has few coloured faces, so a plain search of the list is enough and its order of
    // first colouring is kept.
    for (const auto &[faceLetter, color] : faces) {
        if (faceLetter == letter)
            return color;
    }
    return {};
}

// Planned rows are only listed: they never change the main code, the faces or the absence. Every
// other status counts as present in the mouth. For example, a done filling, then a done crown,
// then a planned implant give the main code crown and the planned list implant.
ToothState toothState(const Rows &items)
{
    ToothState state;
    for (const Row &item : items) {
        const QString code = s(item.value(QStringLiteral("code")));
        const QString status = s(item.value(QStringLiteral("status")));
        if (status == QLatin1String("planned")) {
            state.planned << code;
            continue;
        }
        // A missing tooth is shown by its absence alone, so the code is not added to the findings
        // and colours no face.
        if (code == QLatin1String("missing")) {
            state.absent = true;
            continue;
        }
        if (code == QLatin1String("extraction")) {
            // An extraction marks the tooth absent only once it is done; with another status it
            // leaves no trace here.
            if (status == QLatin1String("done"))
                state.absent = true;
            continue;
        }
        const std::optional<DentalCode> entry = dentalCode(code);
        if (entry && entry->isFinding)
            state.findings << code;
        else if (codeRank(code) > codeRank(state.code))
            state.code = code;
        const CodeColor color = codeColor(code);
        // Each character of the text is one face. Findings pass here too, so caries on "MO"
        // colours M and O, and a later filling on "O" recolours only O without moving it in the
        // list.
        for (const QChar letter : s(item.value(QStringLiteral("surfaces")))) {
            const QString face(letter);
            auto existing = std::find_if(state.faces.begin(), state.faces.end(),
                                         [&face](const auto &pair) { return pair.first == face; });
            if (existing != state.faces.end())
                existing->second = color;
            else
                state.faces.append({ face, color });
        }
    }
    // Runs after the loop so that the implant wins wherever the missing or extraction row stood.
    // Its rank 6 is the highest, so one implant in place is enough to make it the main code.
    if (state.code == QLatin1String("implant"))
        state.absent = false;
    return state;
}

QStringList toothFaces(int tooth)
{
    // The tens digit is the quadrant: 1 to 4 for permanent teeth, 5 to 8 for primary ones. Tooth
    // 16 gives B, D, M, L, and tooth 36 gives L, M, D, B.
    const int quadrant = tooth / 10;
    const bool distalFirst = quadrant == 1 || quadrant == 4 || quadrant == 5 || quadrant == 8;
    const QString first = distalFirst ? QStringLiteral("D") : QStringLiteral("M");
    const QString second = distalFirst ? QStringLiteral("M") : QStringLiteral("D");
    const bool lower = quadrant == 3 || quadrant == 4 || quadrant == 7 || quadrant == 8;
    if (lower)
        return { QStringLiteral("L"), first, second, QStringLiteral("B") };
    return { QStringLiteral("B"), first, second, QStringLiteral("L") };
}

CodeColor codeColor(const QVariant &code)
{
    const std::optional<DentalCode> entry = dentalCode(code);
    return entry ? entry->color : kUnknownColor;
}

QString dentalLabel(const QVariant &code)
{
    const std::optional<DentalCode> entry = dentalCode(code);
    return entry ? entry->label : s(code);
}

QString dentalPlace(const Row &item)
{
    const qint64 tooth = i(item.value(QStringLiteral("tooth")));
    // A tooth number takes precedence over the jaw; general items are stored with tooth 0 and fall
    // through to the jaw or the whole mouth.
    if (tooth > 0)
        return QString::number(tooth);
    const QString jaw = s(item.value(QStringLiteral("jaw")));
    if (jaw == QLatin1String("upper"))
        return QStringLiteral("الفك العلوي");
    if (jaw == QLatin1String("lower"))
        return QStringLiteral("الفك السفلي");
    return QStringLiteral("كامل الفم");
}

QString dentalTitle(const Row &item)
{
    // A filling on tooth 16 with faces MO reads "حشوة · 16 (MO)". The bill uses this text for its
    // lines.
    QString title
        = dentalLabel(item.value(QStringLiteral("code"))) + QStringLiteral(" · ") + dentalPlace(item);
    const QString surfaces = s(item.value(QStringLiteral("surfaces")));
    if (!surfaces.isEmpty())
        title += QStringLiteral(" (") + surfaces + QLatin1Char(')');
    return title;
}

QVariantMap DentalOrtho::toMap() const
{
    return { { QStringLiteral("now"), jawsMap(now) }, { QStringLiteral("after"), jawsMap(after) } };
}

DentalOrtho dentalOrtho(const Rows &items)
{
    // Each call returns one jaw's present and later kinds; the return regroups them by time, upper
    // before lower.
    const auto [upperNow, upperAfter] = jawOrtho(items, QStringLiteral("upper"));
    const auto [lowerNow, lowerAfter] = jawOrtho(items, QStringLiteral("lower"));
    return { { upperNow, lowerNow }, { upperAfter, lowerAfter } };
}
