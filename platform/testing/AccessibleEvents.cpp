// Assistive technology's side of Qt's accessibility events. With no screen reader about, Qt calls no
// update handler, but it always tells the accessibility bridges it has loaded: this bridge, built into
// the tests as a plug-in, hears the events a screen reader's bridge would.
#include "testing/AccessibleEvents.h"

#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

#include "framework/Recorder.h"

namespace {
const char* kindOf(QAccessible::Event type) {
    switch (type) {
        case QAccessible::Alert: return "alert";
        case QAccessible::DescriptionChanged: return "description changed";
        default: return nullptr;
    }
}

class RecordingBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
        auto& r = fwinternal::recorder();
        const char* kind = kindOf(event->type());
        if (!r.recordAccessibleEvents || !kind) return;
        r.accessibleEvents.push_back({kind, fwinternal::accessibleElement(event->accessibleInterface())});
    }
};
}  // namespace

class KestruneTestAccessibleBridge : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "AccessibleEvents.json")

public:
    // Qt asks once per process and keeps the bridge to the end of it without deleting it: the one bridge
    // is held here as well, so that it is never left unreachable.
    QAccessibleBridge* create(const QString& key) override {
        if (key != QLatin1String("kestrune-test")) return nullptr;
        static RecordingBridge* const bridge = new RecordingBridge;
        return bridge;
    }
};

Q_IMPORT_PLUGIN(KestruneTestAccessibleBridge)

namespace fwtest {

void RecordAccessibleEvents(bool on) {
    auto& r = fwinternal::recorder();
    r.recordAccessibleEvents = on;
    if (on) r.accessibleEvents.clear();
}

const std::vector<AccessibleEvent>& AccessibleEvents() { return fwinternal::recorder().accessibleEvents; }

}  // namespace fwtest

#include "AccessibleEvents.moc"
