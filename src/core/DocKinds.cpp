/*
 * Translates a document kind's number into its menu caption or its plain name. Both functions draw
 * on one table: DocKindCaption scans it for each call, while DocKindName looks in a hash built on
 * first use, with the captions already passed through MenuCaptionText. An unknown kind gives an
 * empty string from either.
 */
#include "core/DocKinds.h"

#include "core/InvMenus.h"

#include <QHash>

namespace {

struct KindCaption {
    int kind;
    const char* caption;
};

// In the order of the Entries menu.
constexpr KindCaption kCaptions[] = {
    {128, "GDN - &Sales"},
    {158, "GDN - &Returnable"},
    {130, "GDN - &For Process"},
    {173, "GDN - Pr&ocess Retrun"},
    {157, "GDN - &Chargable"},
    {156, "GDN - &Rejection"},
    {152, "GDN - &Line rejection"},
    {159, "GDN - &On loan"},
    {131, "GDN - R&esale"},
    {125, "GRN - &Non Returnable"},
    {172, "GRN - &For Process"},
    {126, "GRN - &Process Return"},
    {199, "GRN - &Rejection"},
    {168, "GRN - &Sales Return"},
    {167, "GRN - &On Loan"},
    {166, "GRN - &Vendor Return"},
    {169, "GRN - N&on Master"},
    {127, "GRN - &Resale"},
    {179, "&Issue To Production"},
    {209, "Issue To Departments"},
    {180, "&Recieve From Production"},
    {181, "I&ssue To Production - BOM"},
    {182, "R&eceive From Production - BOM"},
    {83, "&Excess f stock"},
    {82, "&Shortage of stock"},
};

}  // namespace

QString DocKindCaption(int docKind)
{
    for (const KindCaption& k : kCaptions)
        if (k.kind == docKind)
            return QString::fromLatin1(k.caption);
    return QString();
}

QString DocKindName(int docKind)
{
    // Built once, on the first call. Kinds must stay unique in kCaptions: for a repeated one the
    // scan above returns the first caption, but insert would keep the last.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> h;
        for (const KindCaption& k : kCaptions)
            h.insert(k.kind, MenuCaptionText(QString::fromLatin1(k.caption)).trimmed());
        return h;
    }();
    return names.value(docKind);
}
