#include "emailrequest.h"

#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>

namespace zef::download {

namespace {

std::string degrees(int value, char positive, char negative)
{
    return std::to_string(std::abs(value)) + (value < 0 ? negative : positive);
}

} // namespace

std::string saildocsRequest(const Zone &box)
{
    const int north = std::clamp(box.north, -90, 90);
    const int south = std::clamp(box.south, -90, 90);
    return "send gfs:" + degrees(north, 'N', 'S') + "," + degrees(south, 'N', 'S') + ","
         + degrees(box.west, 'E', 'W') + "," + degrees(box.east, 'E', 'W') + "|0.25,0.25|0,3..192|WIND";
}

QUrl saildocsMailLink(const Zone &box)
{
    QUrl link;
    link.setScheme(QStringLiteral("mailto"));
    link.setPath(QString::fromLatin1(saildocsAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("GRIB request"));
    query.addQueryItem(QStringLiteral("body"), QString::fromStdString(saildocsRequest(box)));
    link.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return link;
}

} // namespace zef::download
