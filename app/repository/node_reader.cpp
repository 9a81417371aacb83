/*
 * Holds the non-template half of reading a database node: it builds the checked URL, judges the
 * answer, walks its entries and logs how the read ended. The URL comes first. The body's leading
 * character then decides whether there are entries to walk, and each entry goes to the caller's
 * callback while running counts are kept. Failures travel as exceptions, which the read templates
 * catch and settle by the spec's failure rule. The session's user key is read afresh for each URL
 * check and each tagged failure log.
 */
#include "node_reader.h"

#include "core/session.h"

#include <limits>

Q_LOGGING_CATEGORY(tindrel::lcRepository, "tindrel.repository")

namespace tindrel {

namespace {

QString kindText(NodeReadError::Kind kind) {
    switch (kind) {
    case NodeReadError::Kind::NotJson:
        return QStringLiteral("the answer is not JSON");
    case NodeReadError::Kind::NotANode:
        return QStringLiteral("the answer is not a node of entries");
    case NodeReadError::Kind::Truncated:
        return QStringLiteral("the answer ends before the node does");
    case NodeReadError::Kind::ErrorAnswer:
        return QStringLiteral("the database answered an error");
    case NodeReadError::Kind::BadRecord:
        return QStringLiteral("the record cannot be read");
    }
    // The switch has no default, so a compiler can warn about a Kind without a text; only a value
    // outside the enum gets here.
    return {};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A failure described without anything it might carry from the answer or the
// URL: only our own exception types give their text.
QString describe(std::exception_ptr failure) {
    // Rethrowing is how the type behind an exception_ptr is recovered; the pointer must not be
    // null.
    try {
        std::rethrow_exception(failure);
    } catch (const RequestError& e) {
        return QString::fromUtf8(e.what());
    } catch (const NodeReadError& e) {
        return QString::fromUtf8(e.what());
    } catch (const InvalidPathError& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unexpected failure");
    }
}

} // namespace

NodeReadError::NodeReadError(Kind kind, const QString& node)
    : std::runtime_error((QStringLiteral("Node \"%1\": ").arg(node) + kindText(kind)).toStdString())
    , m_kind(kind) {}

namespace repository {

QUrl NodeSpec::url() const {
    // Tested apart from a malformed key so that a signed-out user gets a distinct message.
    if (needsShop && session().userKey.isEmpty())
        throw InvalidPathError(QStringLiteral("Nobody is signed in"));
    if (needsShop && !isValidKey(session().userKey))
        throw InvalidPathError(QStringLiteral("Invalid database key"));
    QUrl url = place == Place::Shop ? DbPath::shop(DbPath::node(node)) : DbPath::root(DbPath::node(node));
    if (!query.isEmpty()) {
        // Names and values are encoded before joining, so an '&' or '=' inside a value cannot
        // split the query: orderBy with "$key" in quotes becomes orderBy=%22%24key%22.
        QStringList items;
        for (const auto& [key, value] : query)
            items << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                         QString::fromLatin1(QUrl::toPercentEncoding(value));
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

BodyShape bodyShape(QByteArrayView body) {
    qsizetype i = 0;
    while (i < body.size() && isBlank(body[i]))
        ++i;
    // An empty or blank body is NotJson, not Null, so it fails a read even where a null node is
    // allowed.
    if (i == body.size())
        return BodyShape::NotJson;
    switch (body[i]) {
    case '{':
        return BodyShape::Object; // its syntax is checked while walking
    case '[':
        return BodyShape::Array;
    default:
        break;
    }
    // Only what starts as neither object nor array is parsed whole here, which keeps big nodes
    // from being parsed twice.
    const std::optional<Json> value = parseJson(body);
    if (!value)
        return BodyShape::NotJson;
    return value->is_null() ? BodyShape::Null : BodyShape::Scalar;
}

bool isErrorAnswer(const HttpResponse& response) {
    // Error answers are short; a big body is never parsed twice for this.
    if (response.ok() || response.body.size() > 4096)
        return false;
    const std::optional<Json> value = parseJson(QByteArrayView(response.body));
    if (!value || !value->is_object())
        return false;
    // The member must be a string: an object under "error" could be an ordinary entry with that
    // key.
    const Json* error = findMember(*value, "error");
    return error && error->is_string();
}

void walkEntries(const QString& node, QByteArrayView body, bool nullIsFailure,
                 const std::function<bool(const std::string& key, Json&& value)>& visit, WalkCount& count) {
    switch (bodyShape(body)) {
    case BodyShape::Null:
        if (nullIsFailure)
            throw NodeReadError(NodeReadError::Kind::NotANode, node);
        return;
    case BodyShape::Array:
    case BodyShape::Scalar:
        throw NodeReadError(NodeReadError::Kind::NotANode, node);
    case BodyShape::NotJson:
        throw NodeReadError(NodeReadError::Kind::NotJson, node);
    case BodyShape::Object:
        break;
    }
    // The counts go straight into the caller's object, so they still hold the entries visited when
    // Truncated is thrown below.
    const bool complete = forEachMember(body, [&](const std::string& key, Json&& value) {
        if (visit(key, std::move(value)))
            ++count.read;
        else
            ++count.skipped;
    });
    if (!complete)
        throw NodeReadError(NodeReadError::Kind::Truncated, node);
}

namespace {

// A key the database orders as a number: a 32-bit integer written plainly.
std::optional<qint64> integerKey(std::string_view key) {
    // Eleven characters fit "-2147483648", and so short a key cannot overflow the qint64 sum.
    if (key.empty() || key.size() > 11)
        return std::nullopt;
    // Turns away "-", "-0", "007" and "-05", which then sort as text; "0" alone passes.
    size_t i = key[0] == '-' ? 1 : 0;
    if (i == key.size() || (key[i] == '0' && key.size() > i + 1) || (i == 1 && key == "-0"))
        return std::nullopt;
    qint64 value = 0;
    for (; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return std::nullopt;
        value = value * 10 + (key[i] - '0');
    }
    // The sign is applied before the range check, so -2147483648 passes while 2147483648 does not.
    if (key[0] == '-')
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return value;
}

} // namespace

// Paging takes the greatest key seen as the next page's start, so this order must match the
// database's: "9" comes before "10", and both before "abc".
bool keyBefore(std::string_view a, std::string_view b) {
    const auto x = integerKey(a);
    const auto y = integerKey(b);
    if (x && y)
        return *x < *y;
    if (x || y)
        return bool(x);
    // string_view compares chars as unsigned bytes, so non-ASCII UTF-8 sorts after ASCII on every
    // platform.
    return a < b;
}

// A tagged failure is a warning with the tag and user key but not the node; an untagged one names
// the node at debug level only.
void logCaughtFailure(const NodeSpec& spec, std::exception_ptr failure) {
    if (!spec.failureLogTag.isEmpty())
        qCWarning(lcRepository).noquote() << spec.failureLogTag << session().userKey << describe(failure);
    else
        qCDebug(lcRepository).noquote() << "read of" << spec.node << "ended early:" << describe(failure);
}

void logSkipped(const NodeSpec& spec, int skipped) {
    qCWarning(lcRepository).noquote() << "read of" << spec.node << "skipped" << skipped << "unreadable entries";
}

void logStatus(const NodeSpec& spec, int status) {
    qCInfo(lcRepository).noquote() << spec.statusLogTag << status;
}

} // namespace repository
} // namespace tindrel
