#pragma once

#include "messenger.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <optional>

namespace tindrel::channels {

// Wire form of every call and answer: CBOR arrays.
//   call:    [method, arguments]
//   success: [0, result]
//   error:   [1, code, message, details]
//   end of an event stream: [2]

struct MethodCall {
    QString method;
    QCborValue arguments;

    // Convenience for map arguments: `call.arg("width")`.
    QCborValue arg(const QString& key) const { return arguments.isMap() ? arguments.toMap().value(key) : QCborValue(); }
};

struct MethodResult {
    enum class Kind { Success, Error, EndOfStream };
    Kind kind = Kind::Success;
    QCborValue value;
    QString code;
    QString message;
    QCborValue details;

    bool ok() const { return kind == Kind::Success; }

    static MethodResult success(QCborValue v = {}) { return {Kind::Success, std::move(v), {}, {}, {}}; }
    static MethodResult error(QString code, QString message, QCborValue details = {}) {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
};

// Error codes shared by both sides.
inline constexpr const char* kErrorUnavailable = "channel-unavailable";
inline constexpr const char* kErrorNotImplemented = "not-implemented";
inline constexpr const char* kErrorBadMessage = "bad-message";
inline constexpr const char* kErrorNoReply = "no-reply";

namespace codec {

inline Message encodeCall(const QString& method, const QCborValue& arguments) {
    return QCborArray{method, arguments}.toCborValue().toCbor();
}

inline std::optional<MethodCall> decodeCall(const Message& message) {
    const QCborValue v = QCborValue::fromCbor(message);
    if (!v.isArray())
        return std::nullopt;
    const QCborArray a = v.toArray();
    if (a.size() != 2 || !a.at(0).isString())
        return std::nullopt;
    return MethodCall{a.at(0).toString(), a.at(1)};
}

inline Message encodeSuccess(const QCborValue& result) {
    return QCborArray{0, result}.toCborValue().toCbor();
}

inline Message encodeError(const QString& code, const QString& message, const QCborValue& details = {}) {
    return QCborArray{1, code, message, details}.toCborValue().toCbor();
}

inline Message encodeEndOfStream() {
    return QCborArray{2}.toCborValue().toCbor();
}

inline Message encodeResult(const MethodResult& r) {
    switch (r.kind) {
    case MethodResult::Kind::Success:
        return encodeSuccess(r.value);
    case MethodResult::Kind::Error:
        return encodeError(r.code, r.message, r.details);
    case MethodResult::Kind::EndOfStream:
        return encodeEndOfStream();
    }
    return {};
}

inline MethodResult decodeResult(const Message& message, const QString& channel) {
    if (message.isEmpty())
        return MethodResult::error(kErrorUnavailable, QStringLiteral("No service listens on channel %1").arg(channel));
    const QCborValue v = QCborValue::fromCbor(message);
    const QCborArray a = v.toArray();
    if (!v.isArray() || a.isEmpty())
        return MethodResult::error(kErrorBadMessage, QStringLiteral("Unreadable answer on channel %1").arg(channel));
    switch (a.at(0).toInteger(-1)) {
    case 0:
        return MethodResult::success(a.at(1));
    case 1:
        return MethodResult::error(a.at(1).toString(), a.at(2).toString(), a.at(3));
    case 2:
        return {MethodResult::Kind::EndOfStream, {}, {}, {}, {}};
    default:
        return MethodResult::error(kErrorBadMessage, QStringLiteral("Unreadable answer on channel %1").arg(channel));
    }
}

} // namespace codec
} // namespace tindrel::channels
