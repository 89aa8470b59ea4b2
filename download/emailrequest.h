#pragma once

// The forecast asked for by e-mail, for a sailor whose only link is a
// satellite or radio mail service: a Saildocs request for the GFS wind of
// the download box, which the service answers with a GRIB file.

#include "zone.h"

#include <QUrl>

#include <string>

namespace zef::download {

inline constexpr const char *saildocsAddress = "query@saildocs.com";

// "send gfs:50N,40N,20W,5W|0.25,0.25|0,3..192|WIND": the latitude and
// longitude limits in whole degrees, the grid spacing, the forecast hours
// (every 3 hours to 192, which covers the 15 slots) and the parameters.
std::string saildocsRequest(const Zone &box);

// A mailto: link with the request as its body.
QUrl saildocsMailLink(const Zone &box);

} // namespace zef::download
