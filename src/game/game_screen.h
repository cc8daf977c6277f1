// The lander game: a 2D screen of sprites. Six landings on a random pad, then docking
// with a drifting station and carrying three people from it to the pad. The state lives
// in one global record for the whole run; the screen build does not clear it.
#pragma once

#include <cstdint>

enum RoundState : std::int32_t {
  RoundRunning = 0,
  RoundSuccess = 1,
  RoundFailure = 2,
};

enum MissionStage : std::int32_t {
  MissionTouchdown = 0,
  MissionDocking = 1,
  MissionEvacuation = 2,
};

enum SideJet : std::int32_t {
  SideJetNone = 0,
  SideJetLeft = 1,   // pushes the lander left; the right burner shows
  SideJetRight = 2,
};

// y grows downwards (ground contact at 652); verticalVelocity is hundredths of a pixel
// per 1/25 s, positive upwards.
struct LanderState {
  float x;
  float y;
  float fuel;
  float verticalVelocity;
  float horizontalVelocity;
};

struct StarField {
  float x;
  float y;
};

struct StationPerson {
  float dx;
  float dy;
  std::int32_t frame;
  float timer;
};

constexpr int StarCount = 500;

struct GameState {
  LanderState lander;
  std::int32_t round;
  std::int32_t stage;
  std::int32_t level;
  std::int32_t controlsOn;
  std::int32_t countdownOn;
  float countdownTimer;
  std::int32_t countdownStep;
  std::int32_t engineOn;
  std::int32_t sideJet;
  std::uint8_t docked;
  std::uint8_t stationLost;
  std::uint8_t crashPending;
  float crashTimer;
  std::int32_t crashFrame;
  float padX;
  std::int32_t onBoard;
  std::int32_t delivered;
  std::int32_t peopleOnStation;
  std::int32_t collisionCounter;
  std::int32_t hoverButton;
  float stationX;
  float stationY;
  float asteroidX;
  float asteroidY;
  std::int32_t asteroidFrame;
  float asteroidTimer;
  StarField stars[StarCount];
  StationPerson people[3];
  std::int32_t peopleFrames[3];
  std::int32_t countdownPictures[4];
  std::int32_t landerLooks[7];
  std::int32_t crashFrames[8];
  std::int32_t asteroidFrames[5];
};

extern GameState Game;

struct FlightConstants {
  float maxClimb;
  float maxFall;
  float safeTouchdown;
  float safeDocking;
  float enginePush;
  float sideJetPush;
  float gravity;
  float maxSideRight;
  float maxSideLeft;
  float starScrollLimit;
};

extern const FlightConstants Flight;

// Sprite slots of the game screen (the number is also the drawing order).
constexpr std::int32_t StarSlots = 100;
constexpr std::int32_t GroundSlot = 700;
constexpr std::int32_t EarthSlot = 703;
constexpr std::int32_t PeopleSlots = 705;
constexpr std::int32_t LeftBurnerSlot = 711;
constexpr std::int32_t BottomBurnerSlot = 712;
constexpr std::int32_t RightBurnerSlot = 713;
constexpr std::int32_t PadSlot = 720;
constexpr std::int32_t StationSlot = 750;
constexpr std::int32_t LanderSlot = 751;
constexpr std::int32_t AsteroidSlot = 753;
constexpr std::int32_t PanelSlot = 799;
constexpr std::int32_t AltitudeNumberSlot = 820;
constexpr std::int32_t FuelNumberSlot = 821;
constexpr std::int32_t VelocityNumberSlot = 822;
constexpr std::int32_t LevelNumberSlot = 823;
constexpr std::int32_t RankSlots = 824;  // 824..830, best rank first
constexpr std::int32_t SuccessSlot = 831;
constexpr std::int32_t PromoteSlot = 832;
constexpr std::int32_t CongratsSlot = 833;
constexpr std::int32_t FailureSlot = 834;
constexpr std::int32_t NextMissionSlot = 835;
constexpr std::int32_t DockingSlot = 836;
constexpr std::int32_t EvacSlot = 837;
constexpr std::int32_t CountdownSlot = 840;
constexpr std::int32_t StartButtonSlot = 841;
constexpr std::int32_t ExitButtonSlot = 842;
constexpr std::int32_t PromotionSlots = 924;  // 924..930
constexpr std::int32_t GameLogoSlot = 931;

// The marker file that lets the first landing skip to the docking stage.
constexpr const char* LevelSkipMarker = "dat\\level2.dat";

void EnterGameScreen();
void StartNewGame();
void ResetLander();
void SetUpStationAndAsteroid();
void HandleGameScreenMessage(std::int32_t message);

void UpdateGameScreen(float elapsed);
void UpdateLanderGame(float dt);
void MoveStation(float dt);
void CheckStationContact();
void MoveAsteroid(float dt);
void CheckAsteroidHit();
