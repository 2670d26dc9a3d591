// The commands of vorna3-archive that reach beyond the archive itself:
// forwarding archived frames to collectors, and the spans beyond limits.
#pragma once

#include "archive/archive.h"
#include "cli/archive_options.h"
#include "settings/settings.h"

namespace vorna3 {

// "forward": the exit status.
int ForwardArchived(Archive& archive, const ArchiveCommand& cmd, const Settings& settings);

// "violations": the exit status.
int Violations(Archive& archive, const ArchiveCommand& cmd);

}  // namespace vorna3
