#include "repository/load_progress.h"

namespace tindrel::repository {

LoadProgress& LoadProgress::instance() {
    static LoadProgress progress;
    return progress;
}

} // namespace tindrel::repository
