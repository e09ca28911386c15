// Demo part: the demo company's customisation defaults for its year, so that
// the form definitions of the demo year exist.
#include "admin/Demo.h"
#include "core/Customisation.h"

namespace admin {

void DemoCustomisation(DemoContext& dc)
{
    WriteDefaultCustomisation(dc.result->newId, dc.result->oldId, dc.sys, dc.set);
}

}  // namespace admin
