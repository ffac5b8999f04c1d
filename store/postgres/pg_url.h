#pragma once
// The address of a shared store: a PostgreSQL URL, "postgresql://USER@HOST:PORT/DATABASE".
// Passwords come from libpq's own sources (PGPASSFILE, ~/.pgpass, PGPASSWORD) and never from
// the URL: ipcamera.ini and command lines are read by anyone at the station, and a URL is
// shown in messages and traces.

#include <string>

namespace lv::store {

// Empty when `url` may be used; else why not ("... carries a password ...").
std::string CheckStoreUrl(const std::string& url);

}  // namespace lv::store
