#pragma once
// The answer one pass applies: the changes since the shadow's token and,
// when they bring folders or attachments, once more the records that wait
// for such (Shadow::waiting), as the cloud holds them now. So a note applied
// before its picture arrived is applied again, linked, when the picture
// comes, while an answer still carries only what changed.

#include "cloud_records.h"
#include "outcome.h"
#include "remote.h"
#include "shadow.h"

namespace vexalune::sync {

Outcome<FetchResult> fetch_for_pass(Remote& remote, const Shadow& shadow);

}  // namespace vexalune::sync
