#pragma once

// The add-article and edit-article forms: the product forms (screens/product/)
// serving the article catalogue, node "Articles".

#include "model/product_models.h"
#include "screens/product/add_product.h"
#include "screens/product/edit_product.h"

#include <QStringList>

class QWidget;

namespace tindrel {

// Creates one article. `takenNames`, `takenCodes`: every loaded article's name
// and code as product::takenNames / product::takenCodes (ArticleModel) give
// them; `sidebarPosition`: the sidebar entry shown as active (5 from the
// article list, 3 from the article purchase screen). Closes itself after a save.
class AddArticle : public AddProduct {
    Q_OBJECT
public:
    AddArticle(QStringList takenNames, QStringList takenCodes, int sidebarPosition, QWidget* parent = nullptr);
};

// Pushes the add-article form over `context`'s page: what the article list and
// the article purchase screen's "Ajouter l'article" open. Answers the form.
AddArticle* openAddArticle(QWidget* context, QStringList takenNames, QStringList takenCodes, int sidebarPosition);

// Changes one stored article, found by its own database key; only the keys the
// form changed are written (with a fresh "time"), so stock and serial numbers
// a purchase raised meanwhile stay. A saved edit shows the article list anew.
class EditArticle : public EditProduct {
    Q_OBJECT
public:
    // `article`: the stored article with its keyId. `takenNames`: every loaded
    // article's name (product::takenNames).
    EditArticle(const ArticleModel& article, QStringList takenNames, QWidget* parent = nullptr);
};

// The article in the product record's shape the forms work on (no context, date or identifier).
ProductModel productShapeOf(const ArticleModel& article);

} // namespace tindrel
