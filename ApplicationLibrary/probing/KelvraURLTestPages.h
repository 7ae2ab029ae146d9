#pragma once
// The two test pages of the authenticated measurement, one per pass: a public HTTP 204
// check page ("https://<host>/generate_204") and a CDN trace page
// ("https://<host>/cdn-cgi/trace"). The hosts are settings: KELVRA_URLTEST_HOST and
// KELVRA_URLTEST_TRACE_HOST override the defaults; a value that is not a plain host name
// or address is ignored.

#include <QString>

namespace kelvra::KelvraURLTestPages {

QString checkPageURL();
QString tracePageURL();

} // namespace kelvra::KelvraURLTestPages
