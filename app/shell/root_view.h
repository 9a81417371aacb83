#pragma once

class QWidget;

namespace tindrel {

// Builds the root view inside `view` (once): binds the list controllers, then
// puts the first page in place.
void runRootView(QWidget* view);

// The root view currently shown, if any.
QWidget* rootView();

// Removes the root view; App's own widgets are freed by App.
void tearDownRootView();

} // namespace tindrel
