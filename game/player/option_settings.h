#pragma once
// One set of the user's fourteen game options. Each key keeps the value the user chose (what the
// save stores) and a value derived from it that the rest of the game reads: the sound manager's
// attenuations, the camera's distance and angles, the look-at cosine, switches and choices. The
// set is also the save reader's handler for its own "option" element.
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"

namespace thv {

class COptionSettings : public bren::CXmlReader {
public:
    using Setter = void (*)(COptionSettings& settings, std::int32_t value);
    struct Entry {
        std::int32_t value = 0;
        Setter setter = nullptr;
    };

    COptionSettings();
    // A copy carries the values and every derived value, never a running read.
    COptionSettings(const COptionSettings& other);
    COptionSettings& operator=(const COptionSettings& other);
    ~COptionSettings() override;

    // Each stores the value as given and derives its value anew; the volumes answer the new
    // attenuation (hundredths of a decibel).
    std::int32_t SetBgmVolume(std::int32_t value);
    std::int32_t SetVoiceVolume(std::int32_t value);
    std::int32_t SetSeVolume(std::int32_t value);
    void SetCameraRotationInverse(std::int32_t value);
    void SetCameraDistance(std::int32_t value);
    void SetCameraElevation(std::int32_t value);
    void SetCameraRotationAngle(std::int32_t value);
    void SetMiniMapMode(std::int32_t value);
    void SetTransparencyMode(std::int32_t value);
    void SetLookAtLimit(std::int32_t value);
    void SetActionButtonJump(std::int32_t value);
    void SetTreeRendering(std::int32_t value);
    void SetBbsAutoReload(std::int32_t value);
    void SetBbsSystemMsg(std::int32_t value);

    // The stored values by key (the options page reads its rows through these).
    const std::map<std::string, Entry>& GetValues() const { return values_; }
    // The stored value of a key; 0 for a name that is no key.
    std::int32_t GetValue(const std::string& key) const;
    // Through the key's setter; false (nothing stored) for a name that is no key.
    bool SetValue(const std::string& key, std::int32_t value);

    // The set's "option" element: "index" and one "opt" per key in key order.
    bren::XmlNodeRef WriteXml(std::int32_t index) const;
    // The parent's running parse has met this set's "option" element: its "opt" children come
    // here until the element ends.
    void BeginRead(bren::CXmlReader& parent);
    // Gives back a parse that stopped inside the element.
    void EndRead() { delegation_.release(); }
    bool IsReading() const { return !delegation_.empty(); }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    // Derived values, written only by the setters.
    std::int32_t bgmVolume = 0;    // attenuations, -10000..0
    std::int32_t voiceVolume = 0;
    std::int32_t seVolume = 0;
    bool cameraRotationInverse = false;
    float cameraDistance = 0.0f;       // world units
    float cameraElevation = 0.0f;      // radians
    float cameraRotationAngle = 0.0f;  // radians per frame
    // 0 no minimap, 1 north up, any other value turning with the camera.
    std::int32_t miniMapMode = 0;
    std::int32_t transparencyMode = 0;
    float lookAtLimit = 0.0f;          // a cosine
    bool actionButtonJump = false;
    bool treeRendering = false;
    std::int32_t bbsAutoReload = 0;
    std::int32_t bbsSystemMsg = 0;

private:
    std::int32_t& Store(const char* key, Setter setter, std::int32_t value);

    std::map<std::string, Entry> values_;
    bren::ref_object<bren::CXmlDelegation> delegation_;
};

// The attenuation of a volume percentage: 5 and below silent (-10000), 100 and above 0.
std::int32_t VolumePercentToAttenuation(std::int32_t percent);

} // namespace thv
