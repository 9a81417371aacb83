// Vector animations drawn by the animation library.
#include "extras/extras_module.h"

#include <QImage>
#include <rlottie.h>

namespace tindrel::extras {

namespace {

// Hands every call on to the loaded rlottie animation, which it alone owns and frees.
class LottieAnimation : public Animation {
public:
    explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation)
        : m_animation(std::move(animation)) {}

    double frameRate() const override { return m_animation->frameRate(); }
    int frameCount() const override { return int(m_animation->totalFrame()); }
    void render(int frame, QImage& into) const override {
        // The surface wraps the image's own pixels, so rendering writes straight into it with no
        // copy. The image has to hold 32-bit pixels, and its bytes per line are passed because
        // rows may be padded.
        rlottie::Surface surface(reinterpret_cast<uint32_t*>(into.bits()), size_t(into.width()), size_t(into.height()),
                                 size_t(into.bytesPerLine()));
        m_animation->renderSync(size_t(frame), surface);
    }

private:
    std::unique_ptr<rlottie::Animation> m_animation;
};

} // namespace

std::unique_ptr<Animation> animation(const QByteArray& json, const std::string& key) {
    // The key names this animation in rlottie's cache; JSON that cannot be loaded gives a null
    // result.
    auto loaded = rlottie::Animation::loadFromData(json.toStdString(), key);
    if (!loaded)
        return nullptr;
    return std::make_unique<LottieAnimation>(std::move(loaded));
}

} // namespace tindrel::extras
