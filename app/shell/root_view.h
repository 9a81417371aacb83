#pragma once

class QWidget;

namespace tindrel {

// Builds the root view MyApp inside `view` (once): routes, sign-in gate,
// locale, theme, overlay and shortcuts, then the first page "/".
void runRootView(QWidget* view);

// The root view currently shown, if any.
QWidget* rootView();

// Removes the root view; App's own widgets are freed by App.
void tearDownRootView();

} // namespace tindrel
