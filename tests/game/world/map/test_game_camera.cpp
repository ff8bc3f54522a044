// The game camera on a bare scene: shakes, the options it reads, attaching and detaching, the
// target's lift, snapping behind, turning, the wall sweep, bank and the zero-direction guard.
// The player character (a stand-in until the real one) is the focus and its player's pad the
// input; walls are dynamic geography pieces built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "game/player/player.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "game/world/map/camera_actions.h"
#include "game/world/map/scene.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using thv::CGameCamera;

// Steps CGameCamera one Update at a time on a scene without a map and compares the world positions
// of its eye and target nodes with hand-worked values. Enter comes first in most fixture tests: it
// places the hero and adds it to the scene, which attaches the hero's camera. After that Pad sets
// the buttons, Frames runs updates, and the tests move the eye, the target or the walls between
// frames to set up a case. Heading and Distance turn the two nodes into the angle and length the
// checks use.
D3DXVECTOR3 Pos(const bren::TransformNodeRef& node) { return thv::GetNodeWorldPosition(*node); }

// The eye's horizontal angle about the target, atan2(x, z).
float Heading(CGameCamera& camera)
{
    // For a hero facing +z the eye behind it has d = (0, y, -r), and atan2(0, -r) is plus or minus
    // pi depending on the sign of a tiny x. That is why the tests compare fabs of the heading with
    // pi.
    const D3DXVECTOR3 d = Pos(camera.GetEyeNode()) - Pos(camera.GetTargetNode());
    return std::atan2(d.x, d.z);
}

float Distance(CGameCamera& camera)
{
    // Measured from the nodes, independently of the length the camera reports through
    // GetCurrentDistance.
    const D3DXVECTOR3 d = Pos(camera.GetEyeNode()) - Pos(camera.GetTargetNode());
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(CameraShakeTest, AmplitudeCounterAndSign)
{
    // Strengths 1 to 4 give 0.05 per step. Anything below 1 gives 0.025, and anything above 4
    // stays at 0.2.
    const struct {
        std::int32_t strength;
        float amplitude;
    } cases[] = {{-5, 0.025f}, {-1, 0.025f}, {0, 0.025f}, {1, 0.05f}, {2, 0.1f},
                 {3, 0.15f},   {4, 0.2f},    {5, 0.2f},   {7, 0.2f}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::ShakeAmplitude(c.strength), c.amplitude) << c.strength;

    // The counter starts at twice the frames, 2 * 3 = 6, and its parity picks the sign: plus when
    // even, minus when odd. Just the focus moves, and just in height.
    thv::CCameraShake shake(1, 3);
    EXPECT_EQ(shake.GetCounter(), 6);
    EXPECT_TRUE(shake.IsActive());
    EXPECT_EQ(shake.GetEyeOffset(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(shake.GetFocusOffset(), D3DXVECTOR3(0, 0.05f, 0)) << "even counter";
    shake.Tick();
    EXPECT_EQ(shake.GetFocusOffset(), D3DXVECTOR3(0, -0.05f, 0)) << "odd counter";
    shake.Stop();
    EXPECT_EQ(shake.GetCounter(), -1);
    EXPECT_FALSE(shake.IsActive());
    // In C++ -1 % 2 is -1, so an odd test written as "== 1" would give the wrong sign here.
    EXPECT_EQ(shake.GetFocusOffset(), D3DXVECTOR3(0, -0.05f, 0)) << "negative odd counters too";
}

class GameCameraTest : public geotest::GeoTest {
protected:
    void SetUp() override
    {
        GeoTest::SetUp();
        player_.SetUpSeat(-1);
        scene_ = std::make_unique<thv::CScene>();
    }
    void TearDown() override
    {
        // The scene goes before the fixture's hold on the hero, and both go before the base class
        // tears down.
        scene_.reset();
        hero_.release();
        GeoTest::TearDown();
    }

    // The player character at the feet, facing the direction, entered into the scene: its
    // camera attached, the eye behind it.
    CGameCamera& Enter(const D3DXVECTOR3& feet, const D3DXVECTOR3& facing)
    {
        hero_.reset(new thv::CPlayerChar(heroData_.get(), 0, 1));
        // Placed before it enters the scene, because attaching the camera puts the eye behind the
        // position and facing the hero has at that moment.
        hero_->Place(feet, facing);
        scene_->AddEntity(thv::ActorRef(hero_));
        return hero_->GetCamera();
    }
    // The player character reads its own device.
    void Pad(std::uint16_t word) { hero_->GetInputDevice().Fill(0, 0, word); }
    void Frames(int n)
    {
        // Neither the scene nor the hero is stepped, so the hero stands still and the last pad
        // word stays in force across all n frames.
        for (int i = 0; i < n; ++i)
            hero_->GetCamera().Update();
    }
    // Dynamic walls (movable) facing the origin at z = -depth and z = +depth.
    void WallsAt(float depth)
    {
        set_.reset(new thv::CGeographySet(scene_->GetRoot(), "walls", thv::GEO_ALL));
        // The x range runs the opposite way for the two walls, which turns both faces toward the
        // origin.
        PutModel("0_south.msh", geotest::Model({geotest::WallZ(-depth, 20, -20, -5, 20)}));
        PutModel("0_north.msh", geotest::Model({geotest::WallZ(depth, -20, 20, -5, 20)}));
        // The references are kept so that a test can move the walls through their nodes after the
        // set is handed to the scene.
        south_ = set_->Add(Collision("south", thv::GEO_DYNAMIC), nullptr, nullptr, 1);
        north_ = set_->Add(Collision("north", thv::GEO_DYNAMIC), nullptr, nullptr, 2);
        scene_->SetGeography(set_);
    }

    // Declared before heroData_, whose initialiser uses it. Members are built in this order and
    // destroyed in reverse, so the player outlives the hero data.
    thv::CPlayer player_;
    bren::ref_object<thv::CHero> heroData_{new thv::CHero(player_, 1)};
    std::unique_ptr<thv::CScene> scene_;
    bren::ref_object<thv::CPlayerChar> hero_;
    bren::ref_object<thv::CGeographySet> set_;
    thv::GeographyRef south_, north_;
};

TEST_F(GameCameraTest, OptionDistanceFromTheSettingAndTheGameMode)
{
    thv::COptionSettings& options = player_.GetOptionSettings(0);
    // One camera serves all the checks up to the copy, which shows that GetOptions follows later
    // changes to the settings and the game mode.
    CGameCamera camera(&player_, thv::BlurListRef(), true);
    EXPECT_EQ(camera.GetOptions().distance, 6.0f) << "default 50";
    options.SetCameraDistance(60);
    EXPECT_EQ(camera.GetOptions().distance, 6.0f) << "4 + 2.4, truncated";
    player_.SetGameMode(4);
    EXPECT_EQ(camera.GetOptions().distance, 9.0f) << "multi";
    // Back from mode 4, where the distance was 9 whatever the setting of 60 gives, so that the
    // setting counts again.
    player_.SetGameMode(1);
    options.SetCameraDistance(100);
    options.SetCameraElevation(0);
    options.SetCameraRotationAngle(100);
    // The setting adds 4 * setting / 100 to a base of 4, cut to a whole number: 50 gives 6, 60
    // gives 6.4 and so 6, 100 gives 8.
    EXPECT_EQ(camera.GetOptions().distance, 8.0f);
    EXPECT_NEAR(camera.GetOptions().elevation, 4.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(camera.GetOptions().rotationAngle, 6.0f * 0.017453292f, 1e-6f);
    EXPECT_FALSE(camera.GetOptions().rotationInverse);
    options.SetCameraRotationInverse(1);
    EXPECT_TRUE(camera.GetOptions().rotationInverse);
    const thv::COptionSettings copy(options);
    EXPECT_EQ(copy.cameraDistance, 8.0f) << "the settings travel with the element";

    // Without an owner, the default settings' values.
    const thv::CCameraOptions none = CGameCamera(nullptr, thv::BlurListRef(), true).GetOptions();
    const thv::COptionSettings defaults;
    EXPECT_EQ(none.distance, defaults.cameraDistance);
    EXPECT_EQ(none.elevation, defaults.cameraElevation);
    EXPECT_EQ(none.rotationAngle, defaults.cameraRotationAngle);
    EXPECT_EQ(none.rotationInverse, defaults.cameraRotationInverse);
}

TEST_F(GameCameraTest, AttachPlacesTheEyeBehindTheFocusAndDetachLetsGo)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(2, 0, 3), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(camera.GetScene(), scene_.get());
    EXPECT_EQ(camera.GetEyeNode()->GetParent(), scene_->GetRoot().get());
    EXPECT_EQ(camera.GetTargetNode()->GetParent(), scene_->GetRoot().get());
    EXPECT_EQ(camera.GetBank(), 0.0f);
    EXPECT_EQ(camera.GetFov(), 60.0f) << "a scene without a map";

    // The target stands on the focus; the eye the option distance behind, 12 degrees up.
    const D3DXVECTOR3 back = camera.GetFocusDirection();
    EXPECT_NEAR(back.z, -1.0f, 1e-6f) << "a character's node looks back from its facing";
    // Attaching leaves the target at the feet. The lift to shoulder height comes later, from the
    // updates.
    EXPECT_EQ(Pos(camera.GetTargetNode()), D3DXVECTOR3(2, 0, 3));
    const float e = camera.GetOptions().elevation;
    const D3DXVECTOR3 eye = Pos(camera.GetEyeNode());
    EXPECT_NEAR(eye.x, 2.0f, 1e-5f);
    // At 12 degrees the eye is 6 * sin = 1.25 up and 6 * cos = 5.87 back, which puts z at 3 - 5.87
    // = -2.87.
    EXPECT_NEAR(eye.y, 6.0f * std::sin(e), 1e-5f);
    EXPECT_NEAR(eye.z, 3.0f - 6.0f * std::cos(e), 1e-5f);
    EXPECT_NEAR(camera.GetCurrentDistance(), 6.0f, 1e-5f);

    // Leaves an action and a shake running, so that the removal below has something to clear.
    thv::MoveEyeTo(camera, D3DXVECTOR3(0, 9, 0), 30);
    camera.SetShake(thv::CameraShakeRef(new thv::CCameraShake(2, 30)), true);
    // hero_ still holds the character, so the camera reference stays valid for the checks after it
    // has left the scene.
    scene_->RemoveEntity(thv::ActorRef(hero_));
    EXPECT_TRUE(camera.GetActions().empty());
    EXPECT_TRUE(camera.GetShake().empty());
    EXPECT_EQ(camera.GetEyeNode()->GetParent(), nullptr);
    EXPECT_EQ(camera.GetTargetNode()->GetParent(), nullptr);
}

TEST_F(GameCameraTest, TheTargetAimsHigherTheCloserTheEye)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // From a target at the feet, one frame moves it a fifth of the way up to the aim.
    const struct {
        // The aim is 1.5 plus 0.3 for each unit the eye is nearer than 3, with at most 0.6 added.
        // At 2 it is 1.8, and one frame from the feet reaches 1.8 * 0.2 = 0.36.
        float eyeDistance, aim;
    } cases[] = {{0.5f, 1.5f + 0.6f}, {1.0f, 1.5f + 0.6f}, {2.0f, 1.5f + 0.3f}, {3.0f, 1.5f}, {5.0f, 1.5f}};
    for (const auto& c : cases) {
        // Both nodes are put back in each round because the update moves them. With eye and target
        // at the same height, the distance is exactly the case's value.
        thv::SetTargetPosition(camera, D3DXVECTOR3(0, 0, 0));
        thv::SetEyePosition(camera, D3DXVECTOR3(0, 0, -c.eyeDistance));
        Frames(1);
        EXPECT_NEAR(Pos(camera.GetTargetNode()).y, c.aim * 0.2f, 1e-5f) << c.eyeDistance;
    }
    // Sideways the target follows by 0.4.
    hero_->Place(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 1));
    // Starts at the full lift for an eye 6 away, so just the sideways step is left: 0.4 of the 10
    // units to the hero is 4.
    thv::SetTargetPosition(camera, D3DXVECTOR3(0, 1.5f, 0));
    thv::SetEyePosition(camera, D3DXVECTOR3(0, 1.5f, -6));
    Frames(1);
    EXPECT_NEAR(Pos(camera.GetTargetNode()).x, 4.0f, 1e-5f);
}

TEST_F(GameCameraTest, BothRotateButtonsSnapBehindOncePerPress)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Frames(30);
    const float behind = Heading(camera);
    EXPECT_NEAR(std::fabs(behind), 3.14159265f, 1e-3f);

    // Swung round to the side, then both pressed: back behind at once.
    thv::SetEyePosition(camera, Pos(camera.GetTargetNode()) + D3DXVECTOR3(5, 1, 0));
    // 0x600 is 0x200 and 0x400 together, the two buttons that turn the camera when pressed alone.
    Pad(0x600);
    Frames(1);
    EXPECT_NEAR(std::fabs(Heading(camera)), 3.14159265f, 1e-4f);
    EXPECT_NEAR(Distance(camera), 6.0f, 1e-4f);

    // Held: no second snap and no turning, whichever way the eye stands.
    thv::SetEyePosition(camera, Pos(camera.GetTargetNode()) + D3DXVECTOR3(5, 1, 0));
    const float side = Heading(camera);
    // Several frames, because a snap or a turn repeated while the buttons are held would show up
    // as a changed heading.
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        EXPECT_NEAR(Heading(camera), side, 1e-4f) << i;
    }
    // Released and pressed again: a new snap.
    Pad(0);
    // The pad is read during Update, so a frame has to run with the buttons up. Without it the
    // camera would see one long press and not snap again.
    Frames(1);
    Pad(0x600);
    Frames(1);
    EXPECT_NEAR(std::fabs(Heading(camera)), 3.14159265f, 1e-4f);
}

TEST_F(GameCameraTest, OneRotateButtonTurnsByTheOptionAnglePerFrame)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Frames(30);
    const float a = camera.GetOptions().rotationAngle;
    EXPECT_NEAR(a, 4.0f * 0.017453292f, 1e-6f);
    // 0x400 raises the heading and 0x200 lowers it. The inverse option swaps the two signs.
    const struct {
        bool inverse;
        std::uint16_t pad;
        float sign;
    } cases[] = {{false, 0x400, 1.0f}, {false, 0x200, -1.0f}, {true, 0x200, 1.0f}, {true, 0x400, -1.0f}};
    for (const auto& c : cases) {
        player_.GetOptionSettings(0).SetCameraRotationInverse(c.inverse ? 1 : 0);
        Pad(c.pad);
        for (int i = 0; i < 3; ++i) {
            const float before = Heading(camera);
            Frames(1);
            float turned = Heading(camera) - before;
            // The heading starts near pi and jumps when it crosses over. Going from 3.14 to -3.07
            // gives a raw difference of -6.21, which remainder folds back to the real turn of
            // about 0.07.
            turned = std::remainder(turned, 2.0f * 3.14159265f);
            EXPECT_NEAR(turned, c.sign * a, 1e-4f) << c.inverse << " " << c.pad << " frame " << i;
            EXPECT_NEAR(Distance(camera), 6.0f, 1e-2f) << "the way is free: the distance holds";
        }
    }
}

TEST_F(GameCameraTest, AWallShortensTheCameraWhichRegrowsWhenFree)
{
    // A level camera (the elevation setting below its range, 0 degrees), settled while the walls
    // stand far off, then the walls come in and meet it head on.
    player_.GetOptionSettings(0).SetCameraElevation(-25);
    WallsAt(3.0f);
    // The offset is added to the built position: 0 leaves the walls at z = -3 and 3, and 50 puts
    // them at -53 and 53, out of the camera's reach.
    const auto place = [&](float offset) {
        south_->GetNode()->SetPosition(0, 0, -offset);
        north_->GetNode()->SetPosition(0, 0, offset);
    };
    place(50.0f);
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Frames(60);
    EXPECT_NEAR(camera.GetCurrentDistance(), 6.0f, 1e-3f);
    place(0.0f);
    // One frame is enough, as shortening is immediate while growing back is gradual. The sphere's
    // radius is 0.5, so the eye stops at 3 - 0.5 = 2.5.
    Frames(1);
    // The sphere stops its radius before the wall: the free distance.
    EXPECT_NEAR(Pos(camera.GetEyeNode()).z, -2.5f, 1e-3f);
    EXPECT_NEAR(camera.GetCurrentDistance(), 2.5f, 1e-3f);
    Frames(5);
    EXPECT_NEAR(camera.GetCurrentDistance(), 2.5f, 1e-2f) << "held there";

    // The walls gone again: 10 % of the remaining difference back per frame.
    place(50.0f);
    float expected = camera.GetCurrentDistance();
    for (int i = 0; i < 5; ++i) {
        // From 2.5 this gives 2.85, 3.165, 3.4485 and so on, approaching 6 without passing it.
        expected += (6.0f - expected) * 0.1f;
        Frames(1);
        EXPECT_NEAR(camera.GetCurrentDistance(), expected, 1e-3f) << i;
        EXPECT_NEAR(Distance(camera), expected, 1e-3f) << i;
    }
}

TEST_F(GameCameraTest, AtItsElevationTheEyeSlidesUpTheWallButNeverThrough)
{
    WallsAt(3.0f);
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // Checked on all 60 frames, since the eye could pass the wall briefly while it settles and
    // still end up in front of it.
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        EXPECT_GE(Pos(camera.GetEyeNode()).z, -2.5f - 1e-3f) << i;
        EXPECT_NEAR(camera.GetCurrentDistance(), Distance(camera), 1e-4f) << "the free distance";
        EXPECT_LT(camera.GetCurrentDistance(), 6.0f);
    }
}

TEST_F(GameCameraTest, TurningIntoAWallKeepsTheShorterDistance)
{
    WallsAt(3.0f);
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Frames(60);
    const float free = camera.GetCurrentDistance();
    Pad(0x400);
    // Ten frames at 4 degrees turn the eye 40 degrees. Along that direction z = -2.5 is reached
    // after 2.5 / cos 40, about 3.26 horizontally, so the distance may grow but stays under 6.
    Frames(10);
    // Turning from straight behind, the wall is further off along the new direction, but the
    // eye never passes it.
    EXPECT_GE(Pos(camera.GetEyeNode()).z, -2.5f - 1e-3f);
    EXPECT_GE(camera.GetCurrentDistance(), free - 1e-3f);
    EXPECT_LT(camera.GetCurrentDistance(), 6.0f);
}

TEST_F(GameCameraTest, BankTurnsTheEyeAboutItsViewingAxisOnlyAboveEpsilon)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    Frames(30);
    // Stops the camera from following by itself, so a difference between the matrices comes from
    // the bank alone.
    camera.SetAuto(false);
    Frames(1);
    // A copy, because later updates rewrite the node's matrix.
    const D3DXMATRIX plain = camera.GetEyeNode()->GetLocalMatrix();
    camera.SetBank(1.0e-7f);
    Frames(1);
    // Compared bit by bit: below the threshold no rotation is applied at all, not even one lost in
    // rounding. The negative value below shows that the size of the bank counts and not its sign.
    EXPECT_EQ(0, std::memcmp(&plain, &camera.GetEyeNode()->GetLocalMatrix(), sizeof plain)) << "below epsilon";
    camera.SetBank(-1.0e-7f);
    Frames(1);
    EXPECT_EQ(0, std::memcmp(&plain, &camera.GetEyeNode()->GetLocalMatrix(), sizeof plain));

    const float b = 0.5f;
    camera.SetBank(b);
    Frames(1);
    const D3DXMATRIX& m = camera.GetEyeNode()->GetLocalMatrix();
    // Rows 0 to 2 are the eye's axes and row 3 its position. A bank of 0.5 mixes the first two
    // rows with cos = 0.878 and sin = 0.479 and leaves the other two alone.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m.m[2][c], plain.m[2][c], 1e-5f) << "the viewing axis stays";
        EXPECT_NEAR(m.m[3][c], plain.m[3][c], 1e-5f) << "so does the place";
        EXPECT_NEAR(m.m[0][c], std::cos(b) * plain.m[0][c] + std::sin(b) * plain.m[1][c], 1e-5f);
        EXPECT_NEAR(m.m[1][c], -std::sin(b) * plain.m[0][c] + std::cos(b) * plain.m[1][c], 1e-5f);
    }
    // The view is the inverse of the eye's matrix.
    D3DXMATRIX product;
    // m is the banked matrix, so an identity product also shows that the bank reaches the view.
    bren::MatrixMultiply(&product, &m, &camera.GetCamera().GetView());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
}

TEST_F(GameCameraTest, EyeOnTheTargetLogsAndLooksAlongZ)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    // The target already at its aim for an eye on top of it (1.5 + 0.6), so it stays put.
    thv::SetTargetPosition(camera, D3DXVECTOR3(0, 2.1f, 0));
    thv::SetEyePosition(camera, D3DXVECTOR3(0, 2.1f, 0));
    const std::size_t mark = Mark();
    Frames(1);
    // With eye and target in one place there is no direction to normalise, so the camera logs once
    // and takes (0, 0, 1). The comparison covers the frame's whole log, so nothing else may be
    // written.
    EXPECT_EQ(LogSince(mark), "CameraZ is Zero\n");
    const D3DXVECTOR3 eye = Pos(camera.GetEyeNode()) - Pos(camera.GetTargetNode());
    EXPECT_NEAR(eye.x, 0.0f, 1e-6f);
    EXPECT_GT(eye.z, 0.0f) << "placed along (0, 0, 1)";
    EXPECT_GT(eye.y, 0.0f) << "eased toward the elevation";
}

TEST_F(GameCameraTest, AShakeJoltsTheTargetForTwiceItsFramesThenGoes)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    camera.SetAuto(false);
    const D3DXVECTOR3 eye = Pos(camera.GetEyeNode()), target = Pos(camera.GetTargetNode());
    camera.SetShake(thv::CameraShakeRef(new thv::CCameraShake(7, 3)), true);
    for (int i = 1; i <= 6; ++i) {
        Frames(1);
        // The counter drops before the offset is used, so the first frame has 5, odd, and moves
        // the target by -0.2. Offsets add to the position the target already has, so the next
        // frame's +0.2 brings it back to 0 rather than to +0.2. After six frames the target is
        // where it began.
        EXPECT_NEAR(Pos(camera.GetTargetNode()).y - target.y, (i % 2) ? -0.2f : 0.0f, 1e-6f) << i;
        EXPECT_EQ(Pos(camera.GetEyeNode()), eye);
        ASSERT_FALSE(camera.GetShake().empty()) << i;
    }
    // The counter is at 0 by now, but the camera still holds the shake until its next update.
    EXPECT_FALSE(camera.GetShake()->IsActive());
    Frames(1);
    EXPECT_TRUE(camera.GetShake().empty()) << "released on the seventh update";

    // A quake's shake is counted by the quake, not by the camera.
    thv::CameraShakeRef quake(new thv::CCameraShake(1, 1));
    // With false the camera leaves the counter alone, so it stays at 2 * 1 through three frames.
    // The camera lets go after the owner calls Stop.
    camera.SetShake(quake, false);
    Frames(3);
    EXPECT_EQ(quake->GetCounter(), 2);
    quake->Stop();
    Frames(1);
    EXPECT_TRUE(camera.GetShake().empty());
}

TEST_F(GameCameraTest, ThePlayersMotionCommandsShakeAndBlurItsCamera)
{
    CGameCamera& camera = Enter(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    hero_->Shake(3);
    ASSERT_FALSE(camera.GetShake().empty());
    EXPECT_EQ(camera.GetShake()->GetCounter(), 4) << "two frames";
    EXPECT_EQ(camera.GetShake()->GetOffset().y, 0.15f);
    EXPECT_TRUE(camera.ShakeCountsDown());
    // The same object is shared with the camera, so whoever counts or stops the quake is seen by
    // the camera too. It takes the place of the shake set just before.
    bren::ref_object<thv::CShakeRequest> quake(new thv::CCameraShake(1, 10));
    hero_->ShakeEx(1, 10, 5.0f, quake);
    EXPECT_EQ(camera.GetShake().get(), quake.get());
    EXPECT_FALSE(camera.ShakeCountsDown()) << "the quake counts it";

    hero_->Blur(3, 1.1f, std::int32_t(0x60FFFFFFu), 0.4f, 0.6f);
    // One blur command leaves an action on the camera and a live request in the hero's blur list.
    ASSERT_EQ(camera.GetActions().size(), 1u);
    ASSERT_EQ(hero_->GetBlurList()->GetLive().size(), 1u);
    const thv::BlurRequestRef request = hero_->GetBlurList()->GetLive()[0];
    // The colour goes in as a signed 32-bit value and has to come out with the same bits.
    EXPECT_EQ(request->colour, 0x60FFFFFFu);
    EXPECT_EQ(request->centre[0], 0.4f);
    EXPECT_EQ(request->centre[1], 0.6f);
}

TEST_F(GameCameraTest, TheScreenViewportIsTheBackBuffer)
{
    // Covers the full 640 by 480 picture and the whole depth range from 0 to 1.
    const D3DVIEWPORT8 v = thv::MakeScreenViewport();
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Y, 0u);
    EXPECT_EQ(v.Width, 640u);
    EXPECT_EQ(v.Height, 480u);
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);
}

} // namespace
