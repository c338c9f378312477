/*
 * Decides which keywords each kind of scene block accepts and what happens to the value behind
 * them. A row pairs a keyword with a reader and, when the value is kept, with the LWMember that
 * the item's Member turns into an address. The maps near the end join a table to a base map, so a
 * block accepts its own keywords and its bases' ones, and its own row hides a base row of the same
 * name. Block readers pass a map to keywordMapParse; bone and texture keywords start a nested
 * parse of their own inside the object's block.
 */
#include "lwskeywords.h"

#include "lwscene.h"
#include "lwsitems.h"
#include "lwsreaders.h"

namespace {

// Member hands out a void pointer, so the compiler cannot check that reader and member agree in
// type. Match them by hand: readInt goes with an int such as parent, readValue with a single float
// such as intensity, readTriple with the three floats of pivot. The class parsed with the table
// must also have a case for m in its Member or inherit one, since otherwise the address is null.
constexpr keywordEntry member(const char *keyword, LWMember m, keywordReader reader, int message) {
  return {keyword, dispatchMember, m, reader, message};
}
// For rows that name no member: either the value is dropped by a skip reader, or the reader does
// the work itself, as readBone does for AddBone.
constexpr keywordEntry item(const char *keyword, keywordReader reader, int message) {
  return {keyword, dispatchItem, memberNone, reader, message};
}
// Used by the texture and envelope tables. The texture blocks are parsed with a null object, so
// their rows must not depend on a member.
constexpr keywordEntry target(const char *keyword, keywordReader reader, int message) {
  return {keyword, dispatchTarget, memberNone, reader, message};
}
// The null keyword marks the end of a table. Maps are given a table without a length, so each
// table has to finish with this row, and new rows go before it.
constexpr keywordEntry end() { return {nullptr, dispatchItem, memberNone, nullptr, 0}; }

// Shared by all items through the base maps. The two stored values are 1-based positions in the
// scene's item list, not pointers; LWItem::Resolve turns them into parentItem and targetItem
// later. With 3 items, 3 gives the last one, while 0, -2 and 4 give none.
const keywordEntry itemTable[] = {
    item("LockedChannels", skipInt, 20002),
    member("ParentObject", memberParent, readInt, 20002),
    member("TargetObject", memberTarget, readInt, 20002),
    item("PathAlignment", skipInt, 20002),
    item("LookAheadFrames", skipInt, 20002),
    item("Plugin", skipPlugin, 20017),
    end(),
};

// The inverse kinematics values are consumed so that the block parses, but none is kept, which is
// why LWIKItem has no members.
const keywordEntry ikItemTable[] = {
    item("HLimits", skipRealPair, 20003),
    item("PLimits", skipRealPair, 20003),
    item("BLimits", skipRealPair, 20003),
    item("GoalObject", skipInt, 20002),
    item("FullTimeIK", skipInt, 20002),
    item("GoalStrength", skipReal, 20003),
    item("IKAnchor", skipInt, 20002),
    end(),
};

// Motion, pivot and polygon size meet in motionMatrix. Without rotation, a pivot x of 3, a motion
// scale of 2, a PolygonSize of 0.5 and a position x of 10 take the point x = 5 to (5 - 3) * 2 *
// 0.5 + 10 = 12. These values belong to the placement, so LWObject::IsSame compares only file
// names and ignores them.
const keywordEntry objectTable[] = {
    item("ShowObject", skipIntPair, 20002),
    member("ObjectMotion", memberMotion, readMotion, 20012),
    // Objects keep no target: this row hides the item table's.
    item("TargetObject", skipInt, 20002),
    member("PivotPoint", memberPivot, readTriple, 20003),
    item("BoneFalloffType", skipInt, 20002),
    item("AddBone", readBone, 20013),
    item("Metamorph", skipValue, 20005),
    item("MorphTarget", skipInt, 20002),
    item("MorphSurfaces", skipInt, 20002),
    item("DisplacementMap", readDisplacementMap, 20014),
    item("ClipMap", readClipMap, 20015),
    item("ObjDissolve", skipValue, 20005),
    item("DistanceDissolve", skipInt, 20002),
    item("MaxDistanceDisolve", skipReal, 20003),
    member("PolygonSize", memberPolygonSize, readValue, 20005),
    item("Particle/LineSize", skipInt, 20002),
    item("UnaffectedByFog", skipInt, 20002),
    item("ObjPolygonEdges", skipInt, 20002),
    item("ObjEdgeColor", skipColor, 20004),
    item("PolygonEdgesZScale", skipReal, 20003),
    item("UnseenByRays", skipInt, 20002),
    item("MaxDissolveDistance", skipValue, 20005),
    member("ShadowOptions", memberShadowOptions, readInt, 20002),
    end(),
};

// Only the motion is stored, and it goes into a bone that readBone discards. The other rows just
// consume their values.
const keywordEntry boneTable[] = {
    item("BoneName", skipString, 20016),
    item("ShowBone", skipIntPair, 20002),
    item("BoneActive", skipInt, 20002),
    item("BoneRestPosition", skipTriple, 20003),
    item("BoneRestDirection", skipTriple, 20003),
    item("BoneRestLength", skipReal, 20003),
    item("ScaleBoneStrength", skipInt, 20002),
    item("BoneStrength", skipReal, 20003),
    item("BoneJointComp", skipReal, 20003),
    item("BoneJointCompParent", skipReal, 20003),
    item("BoneMuscleFlex", skipReal, 20003),
    item("BoneMuscleFlexParent", skipReal, 20003),
    item("BoneLimitedRange", skipInt, 20002),
    item("BoneMinRange", skipReal, 20003),
    item("BoneMaxRange", skipReal, 20003),
    member("BoneMotion", memberMotion, readMotion, 20012),
    item("BJointStiffness", skipReal, 20003),
    item("HJointStiffness", skipReal, 20003),
    item("PJointStiffness", skipReal, 20003),
    end(),
};

// The stored values other than motion, parent and target take part in LWLight::IsSame. A new
// member row that changes the lamp needs a comparison there too, or lights that differ only in
// that value would count as the same. The scale read by LightMotion survives Resolve only for
// light types 3 and 4; for the others it is set back to 1.
const keywordEntry lightTable[] = {
    member("LightName", memberName, readName, 20016),
    item("ShowLight", skipIntPair, 20002),
    member("LightMotion", memberMotion, readMotion, 20012),
    member("LightColor", memberColor, readColor, 20002),
    member("LgtIntensity", memberIntensity, readValue, 20005),
    item("NoSpecular", skipInt, 20002),
    item("NoDiffuse", skipInt, 20002),
    member("LightType", memberLightType, readInt, 20002),
    member("Falloff", memberFalloff, readValue, 20005),
    member("LightFalloff", memberFalloffType, readInt, 20002),
    member("LightRange", memberRange, readValue, 20005),
    member("ConeAngle", memberConeAngle, readValue, 20005),
    member("EdgeAngle", memberEdgeAngle, readValue, 20005),
    item("LensFlare", skipInt, 20002),
    item("FlareIntensity", skipValue, 20005),
    item("FlareNominalDistance", skipValue, 20005),
    item("FlareDissolve", skipValue, 20005),
    item("LensFlareFade", skipInt, 20002),
    item("LensFlareOptions", skipInt, 20002),
    item("FlareRingColor", skipColor, 20002),
    item("FlareRingSize", skipValue, 20005),
    item("FlareDistortFactor", skipReal, 20003),
    item("FlareStarFilter", skipInt, 20002),
    item("FlareRandStreakInt", skipReal, 20003),
    item("FlareRandStreakDens", skipReal, 20003),
    item("FlareRandStreakSharp", skipReal, 20003),
    item("LightProjImage", skipString, 20016),
    // Both rows store into the same member: the later line wins.
    member("ShadowType", memberShadowType, readInt, 20002),
    member("ShadowCasting", memberShadowType, readInt, 20002),
    item("ShadowMapSize", skipInt, 20002),
    item("UseConeAngle", skipInt, 20002),
    item("ShadowMapAngle", skipReal, 20003),
    item("ShadowFuzziness", skipReal, 20003),
    end(),
};

// The camera is the scene object itself, so these keywords stand at the top level of the file and
// are reached through lwSceneMap. If ZoomFactor is absent, the member keeps its initial 1.73205.
const keywordEntry cameraTable[] = {
    item("ShowCamera", skipIntPair, 20002),
    member("CameraMotion", memberMotion, readCameraMotion, 20012),
    member("ZoomFactor", memberZoomFactor, readValue, 20005),
    item("RenderMode", skipInt, 20002),
    item("RayTraceEffects", skipInt, 20002),
    item("RayRecursionLimit", skipInt, 20002),
    item("Resolution", skipInt, 20002),
    item("CustomSize", skipIntPair, 20002),
    item("NTSCWidescreen", skipInt, 20002),
    item("PixelAspectRatio", skipInt, 20002),
    item("CustomPixelRatio", skipReal, 20003),
    item("LimitedRegion", skipInt, 20002),
    item("RegionLimits", skipQuad, 20003),
    item("SegmentMemory", skipInt, 20002),
    item("Antialiasing", skipInt, 20002),
    item("EnhancedAA", skipInt, 20002),
    item("FilterType", skipInt, 20002),
    item("AdaptiveSampling", skipInt, 20002),
    item("AdaptiveThreshold", skipInt, 20002),
    item("FilmSize", skipInt, 20002),
    item("FieldRendering", skipInt, 20002),
    item("ReverseFields", skipInt, 20002),
    item("MotionBlur", skipInt, 20002),
    item("BlurLength", skipValue, 20005),
    item("DepthofField", skipInt, 20002),
    item("FocalDistance", skipValue, 20005),
    item("LensFStop", skipValue, 20005),
    end(),
};

// Only the version and the backdrop colour are stored from here. Objects, null objects, lights and
// the animation type go to functions of LWScene, and the remaining rows consume their values.
const keywordEntry sceneTable[] = {
    member("LWSC", memberVersion, readVersion, 20001),
    item("FirstFrame", skipInt, 20002),
    item("LastFrame", skipInt, 20002),
    item("FrameStep", skipInt, 20002),
    item("FramesPerSecond", skipReal, 20003),
    item("PreviewFirstFrame", skipInt, 20002),
    item("PreviewLastFrame", skipInt, 20002),
    item("PreviewFrameStep", skipInt, 20002),
    item("LoadObject", LWScene::LoadObject, 20006),
    item("AddNullObject", LWScene::AddNullObject, 20006),
    item("AmbientColor", skipColor, 20004),
    item("AmbIntensity", skipValue, 20005),
    item("GlobalFlareIntensity", skipValue, 20005),
    item("EnableLensFlare", skipInt, 20002),
    item("EnableShadowMaps", skipInt, 20002),
    item("AddLight", LWScene::AddLight, 20007),
    item("BGImage", skipString, 20016),
    item("FGImage", skipString, 20016),
    item("FGAlphaImage", skipString, 20016),
    item("FGDissolve", skipValue, 20005),
    item("FGFaderAlphaMode", skipInt, 20002),
    item("ForegroundKey", skipInt, 20002),
    item("LowClipColor", skipColor, 20004),
    item("HighClipColor", skipColor, 20004),
    item("SolidBackdrop", skipInt, 20002),
    member("BackdropColor", memberBackdropColor, readColor, 20004),
    item("ZenithColor", skipColor, 20004),
    item("SkyColor", skipColor, 20004),
    item("GroundColor", skipColor, 20004),
    item("NadirColor", skipColor, 20004),
    item("SkySqueezeAmount", skipReal, 20003),
    item("GroundSqueezeAmount", skipReal, 20003),
    // Fog and the layout view are read and checked; the import uses none of them.
    item("FogType", skipInt, 20002),
    item("FogMinDist", skipOneValue, 20005),
    item("FogMaxDist", skipOneValue, 20005),
    item("FogMinAmount", skipOneValue, 20005),
    item("FogMaxAmount", skipOneValue, 20005),
    item("FogColor", skipColor, 20004),
    item("BackdropFog", skipInt, 20002),
    item("DitherIntensity", skipInt, 20002),
    item("AnimatedDither", skipInt, 20002),
    item("Saturation", skipValue, 20005),
    item("GlowEffect", skipInt, 20002),
    item("GlowIntensity", skipValue, 20005),
    item("GlowRadius", skipValue, 20005),
    item("DataOverlay", skipInt, 20002),
    item("DataOverlayLabel", skipOptionalString, 20016),
    item("SaveAnimationName", skipOptionalString, 20016),
    item("AnimationType", LWScene::AnimationType, 20017),
    item("SaveANIMFileName", skipString, 20016),
    item("LockANIMPaletteFrame", skipInt, 20002),
    item("BeginANIMLoopFrame", skipInt, 20002),
    item("OutputFilenameFormat", skipInt, 20002),
    item("SaveRGBImagesPrefix", skipOptionalString, 20016),
    item("RGBImageFormat", skipInt, 20002),
    item("SaveAlphaImagesPrefix", skipOptionalString, 20016),
    item("AlphaImageFormat", skipInt, 20002),
    item("AlphaMode", skipInt, 20002),
    item("SaveFramestoresComment", skipOptionalString, 20016),
    item("ViewMode", skipInt, 20002),
    item("ViewAimpoint", skipTriple, 20003),
    item("ViewDirection", skipTriple, 20003),
    item("ViewZoomFactor", skipReal, 20003),
    item("LayoutGrid", skipInt, 20002),
    item("GridNumber", skipInt, 20002),
    item("GridSize", skipReal, 20003),
    item("ShowMotionPath", skipInt, 20002),
    item("ShowSafeAreas", skipInt, 20002),
    item("ShowBGImage", skipInt, 20002),
    item("ShowFogRadius", skipInt, 20002),
    item("ShowRedraw", skipInt, 20002),
    item("ShowFieldChart", skipInt, 20002),
    end(),
};

// Every row skips its value, so a texture block leaves nothing behind. That is what allows
// readTextureBlock to parse it without an object.
const keywordEntry textureKeywords[] = {
    target("TextureImage", skipString, 20016),
    target("TextureWrapModes", skipIntPair, 20002),
    target("TextureFlags", skipInt, 20002),
    target("TextureAxis", skipInt, 20002),
    target("TextureSize", skipTriple, 20003),
    target("TextureCenter", skipTriple, 20003),
    target("TextureFalloff", skipTriple, 20003),
    target("TextureVelocity", skipTriple, 20003),
    target("TextureAmplitude", skipReal, 20003),
    target("TextureValue", skipReal, 20003),
    target("TextureInt0", skipInt, 20002),
    target("TextureInt1", skipInt, 20002),
    target("TextureInt2", skipInt, 20002),
    target("TextureInt3", skipInt, 20002),
    target("TextureInt4", skipInt, 20002),
    target("TextureInt5", skipInt, 20002),
    target("TextureInt6", skipInt, 20002),
    target("TextureInt7", skipInt, 20002),
    target("TextureInt8", skipInt, 20002),
    target("TextureInt9", skipInt, 20002),
    target("TextureFloat0", skipReal, 20003),
    target("TextureFloat1", skipReal, 20003),
    target("TextureFloat2", skipReal, 20003),
    target("TextureFloat3", skipReal, 20003),
    target("TextureFloat4", skipReal, 20003),
    target("TextureFloat5", skipReal, 20003),
    target("TextureFloat6", skipReal, 20003),
    target("TextureFloat7", skipReal, 20003),
    target("TextureFloat8", skipReal, 20003),
    target("TextureFloat9", skipReal, 20003),
    end(),
};

// Same reader and message as the row of this name in the texture table, so the keyword is handled
// alike whichever of the two is found.
const keywordEntry displacementTable[] = {
    target("TextureAmplitude", skipReal, 20003),
    end(),
};

// As with the displacement table, this row agrees with the texture table's row of the same name.
const keywordEntry clipTable[] = {
    target("TextureValue", skipReal, 20003),
    end(),
};

// The EndBehavior row is written out in full because none of the helpers above produces
// dispatchEnd.
const keywordEntry envelopeTable[] = {
    target("FrameOffset", skipInt, 20002),
    {"EndBehavior", dispatchEnd, memberNone, skipInt, 20002},
    end(),
};

// The texture kind on the keyword's line, then the block with the map.
// Without a kind the report has already moved past the block's lines.
int readTextureBlock(const keywordMap &map, LWSceneFile &file, const keywordEntry &entry) {
  // Needed only to tell whether a kind was given; its text is not used afterwards.
  std::string kind;
  // A 2 from readLine means abort and is passed up unchanged, so the enclosing parse stops as
  // well.
  if (readLine(file, entry, &kind, false) == 2) return 2;
  // Parsing here would start on the lines that follow the skipped block and take the enclosing
  // block's keywords for texture keywords. Returning 0 lets the enclosing parse carry on instead.
  if (kind.empty()) return 0;
  // The two conventions are opposite: keywordMapParse gives 1 for read and 0 for aborted, while a
  // row's reader gives 0 to go on and 2 to abort. So 1 becomes 0, and 0 becomes 2.
  return keywordMapParse(map, nullptr, file) ? 0 : 2;
}

}  // namespace

// The root of the item maps: it has no base, so a keyword of an item block not found by this point
// is unknown to the block.
const keywordMap lwItemMap{itemTable, nullptr, {}};
const keywordMap lwIKItemMap{ikItemTable, &lwItemMap, {}};
// Searched from the object table through the IK table to the item table. TargetObject therefore
// meets the object's skipping row first, target stays 0 and Resolve leaves targetItem null,
// whereas ParentObject is found only in the item table and is stored.
const keywordMap lwObjectMap{objectTable, &lwIKItemMap, {}};
const keywordMap lwBoneMap{boneTable, &lwIKItemMap, {}};
// Lights go straight to the item table, so IK keywords such as GoalObject are not accepted in a
// light's block.
const keywordMap lwLightMap{lightTable, &lwItemMap, {}};
const keywordMap lwCameraMap{cameraTable, &lwItemMap, {}};
// Having the camera map as base lets one parse of the scene object fill scene, camera and item
// members. A top-level TargetObject thus sets the camera's own target.
const keywordMap lwSceneMap{sceneTable, &lwCameraMap, {}};
const keywordMap lwTextureMap{textureKeywords, nullptr, {}};
const keywordMap lwDisplacementMap{displacementTable, &lwTextureMap, {}};
const keywordMap lwClipMap{clipTable, &lwTextureMap, {}};
// Stands alone, with neither item nor texture keywords behind it: an envelope knows just the two
// keywords of its table.
const keywordMap lwEnvelopeMap{envelopeTable, nullptr, {}};

// The first argument is ignored, so the object that contains the bone learns nothing of it.
int readBone(void *, LWSceneFile &file, const keywordEntry &) {
  // A real bone is needed because the BoneMotion row stores through Member; null, as used for
  // textures, would not do. It lives only for this call and never enters the scene's list, so it
  // does not shift the positions that ParentObject and TargetObject count.
  LWBone bone;
  // Turns the block reader's 1 or 0 into the row reader's 0 or 2, as readTextureBlock does.
  return readBoneBlock(bone, file) ? 0 : 2;
}

// Nothing is stored on the object, so a displacement map has no effect on its conversion; reading
// it only brings the file to the next keyword of the object.
int readDisplacementMap(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readTextureBlock(lwDisplacementMap, file, entry);
}

// Differs from the displacement reader only in the map, and likewise leaves the object unchanged.
int readClipMap(void *, LWSceneFile &file, const keywordEntry &entry) {
  return readTextureBlock(lwClipMap, file, entry);
}
