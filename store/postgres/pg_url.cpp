#include "store/postgres/pg_url.h"

#include <libpq-fe.h>

#include <cstring>

namespace lv::store {

std::string CheckStoreUrl(const std::string& url)
{
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0)
        return "the store must be a postgresql:// URL";   // not echoed: it may hold a secret
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options) {
        std::string why = error ? error : "out of memory";
        PQfreemem(error);
        // libpq's message can end in a line feed, so trailing line feeds and spaces are trimmed to
        // keep the reason on one line inside the parentheses.
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        return "the store URL cannot be read (" + why + ")";
    }
    bool password = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        return "the store URL carries a password; give it in ~/.pgpass, PGPASSFILE or PGPASSWORD instead";
    return {};
}

}  // namespace lv::store
