#pragma once

// What the whole application needs before the first window shows: Qt's own
// texts (context menus, file dialogs, calendars, standard buttons) in French,
// the wheel guard on value fields, and short turns on the CPU for the window's
// threads.

namespace tindrel::shell {

// Called on the window thread. Safe to call more than once. False when Qt's French texts could not be
// loaded (the translations are not installed): the application still runs.
bool prepareApplication();

} // namespace tindrel::shell
