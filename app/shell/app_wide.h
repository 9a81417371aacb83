#pragma once

// What the whole application needs before the first window shows: Qt's own
// texts (context menus, file dialogs, calendars, standard buttons) in French,
// and the wheel guard on value fields.

namespace tindrel::shell {

// Safe to call more than once. False when Qt's French texts could not be
// loaded (the translations are not installed): the application still runs.
bool prepareApplication();

} // namespace tindrel::shell
