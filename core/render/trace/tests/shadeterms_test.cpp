// The reflection model's terms, the per-view set-ups and the path-weight stack.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "attrtable.h"
#include "shadeterms.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The sign of the cosine picks the side: positive enters the medium, negative leaves it. Head-on
// the share is ((1.5 - 1) / (1.5 + 1))^2 = 0.04 either way. Leaving at 0.7 is flatter than the
// critical cosine, so everything is reflected.
TEST(ShadeTermsTest, DielectricFresnel) {
  struct Case {
    const char *name;
    float eta, c, expected;
  } cases[] = {
      {"normal incidence", 1.5f, 1.0f, 0.04f},
      {"grazing", 1.5f, 0.0f, 1.0f},
      {"leaving below the critical cosine", 1.5f, -0.7f, 1.0f},
      {"leaving at normal incidence", 1.5f, -1.0f, 0.04f},
      {"index 1 lets everything through", 1.0f, 0.5f, 0.0f},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(shadeFresnelDielectric(c.eta, c.c), c.expected, 1e-5f) << c.name;
  // Just above the critical cosine (about 0.745) some light leaves.
  EXPECT_LT(shadeFresnelDielectric(1.5f, -0.8f), 1.0f);
}

TEST(ShadeTermsTest, MetalIndexReproducesTheNormalReflectance) {
  // Above about 0.056 the quadratic has a root: the index gives back R.
  for (float reflectance : {0.1f, 0.5f, 0.99f}) {
    color R;
    colorSetGray(&R, reflectance);
    float eta[3], F[3];
    shadeMetalIndex(&R, eta);
    // Cosine 1 is normal incidence, the angle for which the index was derived, so each channel has
    // to come back as the reflectance put in.
    shadeFresnelMetal(eta, 1.0f, F);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(F[i], reflectance, 1e-3f) << reflectance;
  }
  struct Case {
    const char *name;
    float reflectance, behavesAs;
  } cases[] = {
      {"black behaves as 0.01", 0.0f, 0.01f},
      {"white behaves as 0.99", 1.0f, 0.99f},
      {"above white behaves as 0.99", 3.0f, 0.99f},
  };
  // Compares the indices themselves, exactly: a reflectance outside 0.01 to 0.99 has to give the
  // same index as the nearer limit, so black and overbright colours stay usable.
  for (const Case &c : cases) {
    color R, S;
    colorSetGray(&R, c.reflectance);
    colorSetGray(&S, c.behavesAs);
    float eta[3], etaS[3];
    shadeMetalIndex(&R, eta);
    shadeMetalIndex(&S, etaS);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eta[i], etaS[i]) << c.name;
  }
  // Grazing light is reflected whole.
  color R{0.3f, 0.6f, 0.9f};
  float eta[3], F[3];
  shadeMetalIndex(&R, eta);
  shadeFresnelMetal(eta, 0.0f, F);
  for (float f : F) EXPECT_NEAR(f, 1.0f, 1e-5f);
}

TEST(ShadeTermsTest, MaskingAndAttenuation) {
  EXPECT_NEAR(shadeRoughnessAttenuation(0.0f, 0.7f), 1.0f, 1e-6f);
  EXPECT_LT(shadeRoughnessAttenuation(0.1f, 1.0f), shadeRoughnessAttenuation(0.05f, 1.0f));
  EXPECT_NEAR(shadeMasking(0.1f, 1.0f), 1.0f, 1e-3f);  // head-on: nothing masked
  EXPECT_LT(shadeMasking(0.1f, 0.05f), shadeMasking(0.1f, 0.5f));
  // Only the size of the cosine counts, so both sides of a surface are masked alike.
  EXPECT_FLOAT_EQ(shadeMasking(0.1f, -0.5f), shadeMasking(0.1f, 0.5f));
  EXPECT_EQ(shadeMaxComponent(0.2f, 0.7f, 0.1f), 0.7f);
}

// Gives each test a fresh table with one tinted, half-smooth glass. The expected values are built
// from what attrSetMaterial stored in the attribute, not from the arguments passed to it.
class ShadeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attrTableInit(&table_, "t");
    glass_ = attrTableAdd(&table_, "glass");
    color d{0.8f, 0.6f, 0.4f};
    attrSetMaterial(glass_, &d, 0.5f, 0.6f, 1.5f, 1.0f, 1.0f);
    // Read back after attrSetMaterial, so the tests use the stored diffuse colour even where it
    // differs from d.
    D_ = glass_->diffuse;
  }
  void TearDown() override { attrTableFree(&table_); }

  attrTable table_{};
  attr *glass_ = nullptr;
  color D_{};
};

TEST_F(ShadeViewTest, DielectricAtDepthZeroFoldsTheFresnelShareIntoTheAmbientTerm) {
  const float cv = 0.8f, t = glass_->specularTransmittance;
  shadeTerms T{};
  colorSetGray(&T.mirror, -7.0f);  // must stay unwritten
  // No bounce is left, so there is neither a mirror nor a refracted ray to carry light away.
  T.depthRemains = 0, T.reflect = 0, T.refract = 0;
  shadeDielectricView(glass_, cv, t, &D_, &T);
  EXPECT_EQ(T.mirror.r, -7.0f);
  // Cosine of half the view angle, from cos(a / 2) = sqrt((1 + cos a) / 2): a view cosine of 0.8
  // gives sqrt(0.9), about 0.949.
  float Fh = shadeFresnelDielectric(1.5f, std::sqrt((cv + 1) / 2));
  // No (1 - t) reduction without a refracted ray.
  EXPECT_NEAR(T.diffuse.r, D_.r * (1 - Fh) / kPi, 1e-6f);
  EXPECT_NEAR(T.ambientReflectance.g, Fh / kPi + D_.g * (1 - Fh) / kPi, 1e-6f);
}

TEST_F(ShadeViewTest, DielectricWithRefractedRaySplitsDiffuseAndTransmission) {
  const float cv = 0.8f, t = glass_->specularTransmittance;
  shadeTerms T{};
  T.depthRemains = 1, T.reflect = 1, T.refract = 1;
  shadeDielectricView(glass_, cv, t, &D_, &T);
  float Gv = shadeMasking(glass_->specularTerms[1], cv);
  // The mirrored direction leaves at the same angle as the view, so the one masking factor enters
  // twice, as a square.
  float SG = shadeRoughnessAttenuation(glass_->specularTerms[0], cv) * Gv * Gv;
  float Fv = shadeFresnelDielectric(1.5f, cv);
  float Fh = shadeFresnelDielectric(1.5f, std::sqrt((cv + 1) / 2));
  EXPECT_NEAR(T.mirror.b, SG * Fv, 1e-6f);
  // The smooth share SG loses the Fresnel part at the view angle, the remaining 1 - SG the part at
  // the half angle. With SG = 0 this shrinks to the 1 - Fh of the depth zero case.
  float rest = (1 - Fv) * SG + (1 - SG) * (1 - Fh);
  EXPECT_NEAR(T.diffuse.r, rest * D_.r * (1 - t) / kPi, 1e-6f);
  // What the mirror leaves passes, filtered by D x t.
  EXPECT_NEAR(T.transmit.r, (1 - SG * Fv) * D_.r * t, 1e-6f);
  // Only the rough share 1 - SG of the Fresnel light goes to the ambient term here; the smooth
  // share is already in the mirror term and would count twice.
  EXPECT_NEAR(T.ambientReflectance.r, (1 - SG) * Fh / kPi + T.diffuse.r, 1e-6f);
}

// A small K_sr is a rough surface: its mirror fades, and what it does not
// mirror passes. Clear glass (K_sr 0.08) at any view passes D x t within
// its mirror share; smooth glass (K_sr near 1) keeps its Fresnel mirror.
TEST_F(ShadeViewTest, RoughGlassStillPassesWhatItDoesNotMirror) {
  struct Case {
    const char *name;
    float ksr, cv, mirrorAtMost, transmitAtLeast;  // shares of D x t
  } cases[] = {
      {"clear glass head-on", 0.08f, 1.0f, 1e-6f, 1.0f - 1e-6f},
      {"clear glass at 60 degrees", 0.08f, 0.5f, 1e-6f, 1.0f - 1e-6f},
      {"clear glass seen from behind", 0.08f, -1.0f, 1e-6f, 1.0f - 1e-6f},
      // Fresnel at 1.52 head-on: ((1.52 - 1) / (1.52 + 1))^2 = 0.0426.
      {"smooth glass head-on", 0.9999f, 1.0f, 0.0426f + 1e-3f, 1.0f - 0.0426f - 1e-3f},
  };
  for (const Case &c : cases) {
    attr *glass = attrTableAdd(&table_, c.name);
    color white{1, 1, 1};
    attrSetMaterial(glass, &white, c.ksr, 0.914f, 1.52f, 1.0f, 1.0f);
    shadeTerms T{};
    T.depthRemains = 1, T.reflect = 1, T.refract = 1;
    shadeDielectricView(glass, c.cv, 0.914f, &white, &T);
    EXPECT_LE(T.mirror.g, c.mirrorAtMost) << c.name;
    // With a white colour the bound is a share of t alone: for smooth glass (1 - 0.0426 - 0.001) x
    // 0.914, about 0.874.
    EXPECT_GE(T.transmit.g, c.transmitAtLeast * 0.914f) << c.name;
    EXPECT_LE(T.transmit.g, 0.914f + 1e-6f) << c.name;
  }
}

TEST_F(ShadeViewTest, ThinAndMetalClasses) {
  shadeTerms T{};
  T.refract = 1;
  shadeThinView(0.25f, &D_, &T);
  EXPECT_NEAR(T.diffuse.r, D_.r * 0.75f / kPi, 1e-6f);
  EXPECT_NEAR(T.transmit.g, D_.g * 0.25f, 1e-6f);
  EXPECT_EQ(T.ambientReflectance.b, T.diffuse.b);
  // The thin class is given no gloss here, so its reflection of a light is just the diffuse term.
  shadeTermsCopyDiffuse(&T);
  EXPECT_EQ(T.lightBrdf.r, T.diffuse.r);

  shadeTerms M{};
  M.depthRemains = 0;
  shadeMetalView(glass_, 0.9f, 0.0f, &D_, &M);
  EXPECT_EQ(M.mirror.r, 0.0f);  // no bounce left: SG = 0
  EXPECT_EQ(M.transmit.g, 0.0f);
  float Fh[3];
  // M.eta was filled in by shadeMetalView, so that call has to come first. The cosine is again the
  // half angle's: (0.9 + 1) / 2 = 0.95.
  shadeFresnelMetal(M.eta, std::sqrt(0.95f), Fh);
  EXPECT_NEAR(M.ambientReflectance.r, Fh[0] / kPi, 1e-6f);
  shadeMetalLight(glass_, 0.9f, 0.9f, 0.99f, &D_, &M);
  // The right side is the diffuse part alone; being strictly greater shows that gloss was added to
  // it.
  EXPECT_GT(M.lightBrdf.r, D_.r * glass_->specularTerms[2] / kPi);
}

TEST_F(ShadeViewTest, NoGlossForAViewBelowTheShadingPlane) {
  shadeTerms T{};
  shadeDielectricView(glass_, 0.5f, 0.0f, &D_, &T);
  // The first cosine is negative, so the gloss has to be left out altogether: the result equals
  // the diffuse term exactly and no channel becomes NaN.
  shadeDielectricLight(glass_, -0.2f, 0.5f, 0.9f, &D_, &T);
  EXPECT_EQ(T.lightBrdf.r, T.diffuse.r);
  EXPECT_FALSE(std::isnan(T.lightBrdf.g));
}

TEST(ShadeWeightTest, Stack) {
  // The stack is the process's: emptied first, left empty.
  for (int i = 0; i < SHADE_WEIGHT_STACK; ++i) shadeWeightPop();
  // An empty stack reads as 1, the neutral factor of a product.
  EXPECT_EQ(shadeWeightTop(), 1.0f);
  shadeWeightPush(0.5f);
  shadeWeightPush(0.5f);
  // Each push stores its factor times the current top, so the top is the weight of the whole path:
  // 0.5 x 0.5 = 0.25.
  EXPECT_FLOAT_EQ(shadeWeightTop(), 0.25f);
  shadeWeightPop();
  EXPECT_FLOAT_EQ(shadeWeightTop(), 0.5f);
  shadeWeightPop();
  shadeWeightPop();  // popping an empty stack changes nothing
  EXPECT_EQ(shadeWeightTop(), 1.0f);
  // Filling with ones keeps the product at 1, so if the extra push of 0 below were taken, the top
  // would drop to 0 and show it.
  for (int i = 0; i < SHADE_WEIGHT_STACK; ++i) shadeWeightPush(1.0f);
  shadeWeightPush(0.0f);  // full: ignored
  EXPECT_EQ(shadeWeightTop(), 1.0f);
  for (int i = 0; i < SHADE_WEIGHT_STACK; ++i) shadeWeightPop();
}

}  // namespace
