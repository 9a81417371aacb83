#pragma once

// The baseline's parse: every value of an answer visited by simdjson's
// On-Demand parser, strings unescaped.

#include <QtGlobal>
#include <simdjson.h>

namespace bench {

inline qint64 simdjsonVisit(simdjson::ondemand::value value) {
    switch (value.type().value_unsafe()) {
    case simdjson::ondemand::json_type::object: {
        qint64 n = 0;
        for (auto field : value.get_object()) {
            (void)field.unescaped_key().value_unsafe();
            n += simdjsonVisit(field.value().value_unsafe());
        }
        return n + 1;
    }
    case simdjson::ondemand::json_type::array: {
        qint64 n = 0;
        for (auto item : value.get_array())
            n += simdjsonVisit(item.value_unsafe());
        return n + 1;
    }
    case simdjson::ondemand::json_type::string:
        (void)value.get_string().value_unsafe();
        return 1;
    case simdjson::ondemand::json_type::number:
        (void)value.get_double().value_unsafe();
        return 1;
    default:
        return 1;
    }
}

} // namespace bench
