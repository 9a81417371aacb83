#pragma once

#include "plugin_registry.h"

#include <QMainWindow>
#include <QObject>
#include <memory>
#include <tindrel/channels/pipe.h>
#include <vector>

// The host services registered on a channel pipe for a test: every service
// gets the pipe's host end, one main window and one owner.
class TestPluginRegistry : public tindrel::host::PluginRegistry {
public:
    struct R : tindrel::host::PluginRegistrar {
        TestPluginRegistry* reg;
        explicit R(TestPluginRegistry* r)
            : reg(r) {}
        tindrel::channels::BinaryMessenger* messenger() override { return reg->pipe.hostEnd(); }
        QMainWindow* window() override { return &reg->window; }
        QObject* owner() override { return &reg->owner; }
    };
    tindrel::host::PluginRegistrar* registrarForPlugin(const QString&) override {
        registrars.push_back(std::make_unique<R>(this));
        return registrars.back().get();
    }
    tindrel::channels::ChannelPipe pipe;
    QMainWindow window;
    QObject owner;
    std::vector<std::unique_ptr<R>> registrars;
};
