// Writes the built-in suit templates: each mark is drawn on a white card face beside a
// rank glyph, in the shapes and sizes card faces use, and cut out by the matcher's own
// segmentSuitMarker, so a template is exactly what the matcher sees of a clean mark.
//   make_suit_templates <output.cpp>          write the generated source
//   make_suit_templates --check <file.cpp>    fail when the file differs from what would be written
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/postprocess/suit_marker_segmentation.h"
#include "support/suit_marks.h"

namespace {

using tallyrig::postprocess::NormBox;
using tallyrig::postprocess::SuitColourMode;
using tallyrig::testing::MarkFace;
using tallyrig::testing::SuitMark;

struct TemplateRecipe {
  const char* name;
  SuitMark mark;
  MarkFace face;
  bool outlined;
  double markSize;  // pixels; the glyph is drawn 1.45 (beside: 2) times as high
  bool right;       // beside the glyph, as dealer-hand cards carry it
};

// Index order is fixed by the matcher: 0 emblem; 1-3 hearts, 4-6 diamonds; dealer-hand
// 7-9 spades, 10-12 clubs; 13-16 spades, 17-19 clubs. Small sizes carry the blur of
// marks a dozen pixels high; outlined forms stand for faces that draw them hollow.
const std::vector<TemplateRecipe>& templateRecipes() {
  static const std::vector<TemplateRecipe> recipes{
      {"wild-joker emblem", SuitMark::WildEmblem, MarkFace::Generator, false, 40, false},
      {"heart", SuitMark::Heart, MarkFace::Generator, false, 40, false},
      {"heart, common face", SuitMark::Heart, MarkFace::Common, false, 40, false},
      {"heart, small", SuitMark::Heart, MarkFace::Generator, false, 11, false},
      {"diamond", SuitMark::Diamond, MarkFace::Generator, false, 40, false},
      {"diamond, common face", SuitMark::Diamond, MarkFace::Common, false, 40, false},
      {"diamond, small", SuitMark::Diamond, MarkFace::Generator, false, 11, false},
      {"dealer-hand spade", SuitMark::Spade, MarkFace::Generator, false, 16, true},
      {"dealer-hand spade, common face", SuitMark::Spade, MarkFace::Common, false, 16, true},
      {"dealer-hand spade, small", SuitMark::Spade, MarkFace::Generator, false, 10, true},
      {"dealer-hand club", SuitMark::Club, MarkFace::Generator, false, 16, true},
      {"dealer-hand club, common face", SuitMark::Club, MarkFace::Common, false, 16, true},
      {"dealer-hand club, small", SuitMark::Club, MarkFace::Generator, false, 10, true},
      {"spade", SuitMark::Spade, MarkFace::Generator, false, 40, false},
      {"spade, small", SuitMark::Spade, MarkFace::Generator, false, 11, false},
      {"spade, medium", SuitMark::Spade, MarkFace::Generator, false, 15, false},
      {"spade, outlined", SuitMark::Spade, MarkFace::Generator, true, 40, false},
      {"club", SuitMark::Club, MarkFace::Generator, false, 40, false},
      {"club, small", SuitMark::Club, MarkFace::Generator, false, 11, false},
      {"club, medium", SuitMark::Club, MarkFace::Generator, false, 15, false},
  };
  return recipes;
}

SuitColourMode modeOf(SuitMark mark) {
  if (mark == SuitMark::WildEmblem) return SuitColourMode::Emblem;
  return mark == SuitMark::Heart || mark == SuitMark::Diamond ? SuitColourMode::Red : SuitColourMode::Black;
}

tallyrig::testing::Rgb colourOf(SuitMark mark) {
  switch (modeOf(mark)) {
    case SuitColourMode::Emblem:
      return tallyrig::testing::kWildOrange;
    case SuitColourMode::Red:
      return {220, 25, 30};
    case SuitColourMode::Black:
      break;
  }
  return tallyrig::testing::kGlyphBlack;
}

std::vector<int32_t> renderOnce(const TemplateRecipe& recipe, double markSize, double phaseX, double phaseY) {
  using namespace tallyrig::testing;
  constexpr int kSide = 160;
  SyntheticFrame frame(kSide, kSide, kCardWhite);
  // Beside the glyph the search box is narrow, so dealer-hand marks are drawn smaller
  // against their glyph, as the faces that place them there do.
  const double glyphH = markSize * (recipe.right ? 2.0 : 1.45);
  const double glyphW = glyphH * (recipe.right ? 0.8 : 0.7);
  const double glyphX = 40.0 + phaseX, glyphY = 30.0 + phaseY;
  double markX = 0.0, markY = 0.0;
  if (recipe.right) {
    markX = glyphX + glyphW + glyphW * 0.1;
    markY = glyphY + glyphH / 2 - markSize / 2;
  } else {
    markX = glyphX + glyphW / 2 - markSize / 2;
    markY = glyphY + glyphH + glyphH * 0.15;
  }
  drawSuitMark(frame, recipe.mark, recipe.face, markX, markY, markSize, colourOf(recipe.mark), recipe.outlined);
  tallyrig::config::CardSuitSettings settings;
  const NormBox glyph{static_cast<float>(glyphX / kSide), static_cast<float>(glyphY / kSide),
                      static_cast<float>(glyphW / kSide), static_cast<float>(glyphH / kSide)};
  const tallyrig::postprocess::SuitFactorPair factors =
      recipe.right ? tallyrig::postprocess::SuitFactorPair{settings.right_width_factor, settings.right_height_factor}
                 : tallyrig::postprocess::SuitFactorPair{settings.below_width_factor, settings.below_height_factor};
  const auto seg = tallyrig::postprocess::segmentSuitMarker(frame.input(), glyph, recipe.right, factors,
                                                            modeOf(recipe.mark), settings);
  if (seg.grid.empty() || seg.reason) {
    throw std::runtime_error(std::string("the mark \"") + recipe.name + "\" did not segment cleanly: " +
                             seg.reason.value_or("no grid"));
  }
  return seg.grid;
}

// A mark a dozen pixels high comes out of the mask in blocks that depend on where it
// falls on the pixel grid, so a template is the mean over quarter-pixel placements and
// over sizes around its own: the mark as the matcher meets it on average.
std::vector<int32_t> renderTemplate(const TemplateRecipe& recipe) {
  std::vector<double> sum(32 * 32, 0.0);
  int renders = 0;
  for (double size : {recipe.markSize - 1.0, recipe.markSize - 0.5, recipe.markSize, recipe.markSize + 0.5, recipe.markSize + 1.0}) {
    for (int py = 0; py < 4; ++py) {
      for (int px = 0; px < 4; ++px) {
        const std::vector<int32_t> grid = renderOnce(recipe, size, px * 0.25, py * 0.25);
        for (size_t i = 0; i < grid.size(); ++i) sum[i] += grid[i];
        ++renders;
      }
    }
  }
  std::vector<int32_t> mean(sum.size());
  for (size_t i = 0; i < sum.size(); ++i) mean[i] = static_cast<int32_t>(std::floor(sum[i] / renders + 0.5));
  return mean;
}

std::string generatedSource() {
  std::ostringstream out;
  out << "// Generated by tools/make-suit-templates from tools/suit_templates/make_suit_templates.cpp.\n"
         "// Do not edit: change the generator and run it again (a test checks the two agree).\n"
         "#include \"recognition/postprocess/suit_templates.h\"\n\n"
         "namespace tallyrig::postprocess {\n\n"
         "const std::array<int8_t, kSuitTemplateCount * kSuitTemplateCells> kSuitTemplates{\n";
  int index = 0;
  for (const TemplateRecipe& recipe : templateRecipes()) {
    out << "    // " << index++ << ": " << recipe.name << "\n";
    const std::vector<int32_t> grid = renderTemplate(recipe);
    for (int row = 0; row < 32; ++row) {
      out << "   ";
      for (int col = 0; col < 32; ++col) out << ' ' << grid[row * 32 + col] << ',';
      out << "\n";
    }
  }
  out << "};\n\n}  // namespace tallyrig::postprocess\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (!(argc == 2 || check)) {
    std::cerr << "usage: make_suit_templates <output.cpp> | --check <file.cpp>\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  try {
    const std::string source = generatedSource();
    if (check) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream committed;
      committed << in.rdbuf();
      if (!in || committed.str() != source) {
        std::cerr << path << " differs from what tools/make-suit-templates writes; run it again\n";
        return 1;
      }
      return 0;
    }
    std::ofstream out(path, std::ios::binary);
    out << source;
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
