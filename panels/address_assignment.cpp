#include "panels/address_assignment.h"

namespace lv {

// Both arrive with the address assignment; until then neither sends anything.
void ChangeIp() {}
int ChangeMac() { return -1; }

}  // namespace lv
