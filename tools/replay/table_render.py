"""Draws one moment of a 3-player Doudizhu table as a client shows it, with the generator's faces
or the cards of a real card theme.

The table (background, avatars, names, buttons) is drawn once per game; each frame adds the
user's hand fanned at the bottom, every seat's shown play or word, the bottom cards, the
opponents' card backs with their counts and the turn timer. The areas of the game configuration
(`AREAS`, fractions of the frame) are where the cards of each kind are drawn.
"""
from PIL import ImageDraw

from synth import background
from synth.card_face import CardStyle, draw_card, draw_card_back
from synth.fonts import font_pool
from synth.real_art import real_deck

# x, y, width, height as fractions of the frame, named as the game configuration names them.
AREAS = {
    "dealer": (0.20, 0.40, 0.60, 0.24),
    "previous": (0.12, 0.20, 0.37, 0.22),
    "next": (0.51, 0.20, 0.37, 0.22),
    "dealerHand": (0.0, 0.72, 1.0, 0.28),
    "bottomCard": (0.30, 0.0, 0.40, 0.15),
}
PLAY_ROWS = {"dealer": (0.5, 0.44, "centre"), "previous": (0.15, 0.24, "left"), "next": (0.85, 0.24, "right")}
AVATARS = {"previous": (0.04, 0.30), "next": (0.96, 0.30), "dealer": (0.05, 0.66)}


class TableRenderer:
    def __init__(self, w, h, rng, split, theme=None):
        """`theme` names a real card theme to draw the cards with; a joker the theme lacks is
        drawn with the generator's face."""
        self.w, self.h, self.rng = w, h, rng
        self.deck = real_deck(theme) if theme else None
        self.style = CardStyle(rng, font_pool(split), aspect=float(rng.uniform(1.32, 1.42)))
        # Clients print large corner figures and overlap cards just enough to show a "10".
        self.style.glyph_ratio = float(rng.uniform(0.21, 0.24))
        self.style.margin_x = float(rng.uniform(0.04, 0.07))
        self.style.squeeze_ten = float(rng.uniform(0.65, 0.8))
        # Black ink as clients print it: a neutral dark grey, not the generator's tinted darks.
        ink = int(rng.integers(0, 40))
        self.style.black = (ink, ink, ink + int(rng.integers(0, 6)))
        if self.style.small_joker_colour != self.style.black and self.style.small_joker_colour[0] < 50:
            self.style.small_joker_colour = self.style.black
        self.aspect = self.deck.aspect if self.deck is not None else self.style.aspect
        self.back_colour = tuple(int(v) for v in rng.integers(30, 200, 3))
        self.table = background.draw_background(w, h, rng, split)
        draw = ImageDraw.Draw(self.table)
        unit = h / 100.0
        for seat, (ax, ay) in AVATARS.items():
            background.draw_avatar(draw, rng, ax * w, ay * h, 3.5 * unit)
            background.draw_text(draw, rng, max(0.0, ax * w - 4 * unit), ay * h + 4.5 * unit, 2.2 * unit)
        for k in range(3):
            background.draw_button(draw, rng, w * (0.70 + 0.095 * k), h * 0.02, 8.5 * unit, 4.5 * unit)
        background.draw_text(draw, rng, w * 0.01, h * 0.01, 2.5 * unit)

    def _card(self, img, draw, x, y, cw, ch, card, full_face):
        if self.deck is not None and self.deck.has(card):
            self.deck.draw_card(img, draw, x, y, cw, ch, card, self.rng)
        else:
            draw_card(img, draw, x, y, cw, ch, card, self.style, self.rng, full_face=full_face)

    def _card_back(self, img, draw, x, y, cw, ch):
        if self.deck is not None:
            self.deck.draw_back(img, draw, x, y, cw, ch, self.rng)
        else:
            draw_card_back(img, draw, x, y, cw, ch, self.rng, self.back_colour)

    def _row(self, img, draw, cards, x0, y0, ch, dx):
        cw = ch / self.aspect
        for i, card in enumerate(cards):
            self._card(img, draw, x0 + i * dx, y0, cw, ch, card, full_face=i == len(cards) - 1 or dx >= cw)

    def _pitch(self, ch):
        """Smallest offset that leaves a "10" uncovered, with a little room."""
        cw = ch / self.aspect
        if self.deck is not None:
            return self.deck.min_step(cw, ch)
        glyph_h = ch * self.style.glyph_ratio
        return cw * self.style.margin_x + glyph_h * 1.05 * self.style.squeeze_ten * self.style.squeeze_all + cw * 0.06

    def _hand(self, img, draw, cards):
        ch = self.h * 0.2
        cw = ch / self.aspect
        dx = max(self._pitch(ch), cw * 0.42)
        dx = min(dx, (self.w * 0.96 - cw) / max(1, len(cards) - 1))
        total = (len(cards) - 1) * dx + cw
        self._row(img, draw, cards, (self.w - total) / 2, self.h - ch * 0.92, ch, dx)

    def _play(self, img, draw, seat, cards):
        ch = self.h * 0.13
        cw = ch / self.aspect
        dx = self._pitch(ch)
        total = (len(cards) - 1) * dx + cw
        ax, ay, align = PLAY_ROWS[seat]
        x0 = ax * self.w - (total / 2 if align == "centre" else total if align == "right" else 0)
        self._row(img, draw, cards, x0, ay * self.h, ch, dx)

    def _word(self, draw, seat, text):
        ax, ay, align = PLAY_ROWS[seat]
        x = ax * self.w - (0.06 * self.w if align == "right" else 0.0 if align == "left" else 0.03 * self.w)
        draw.text((x, ay * self.h + 0.03 * self.h), text, font=background.ui_font(self.rng, self.h * 0.05),
                  fill=(255, 230, 120))

    def _bottom(self, img, draw, cards, face_up):
        ch = self.h * (0.1 if face_up else 0.07)
        cw = ch / self.aspect
        dx = cw * 1.2
        x0 = (self.w - (2 * dx + cw)) / 2
        for i, card in enumerate(cards):
            if face_up:
                self._card(img, draw, x0 + i * dx, self.h * 0.015, cw, ch, card, full_face=True)
            else:
                self._card_back(img, draw, x0 + i * dx, self.h * 0.015, cw, ch)

    def _backs(self, img, draw, seat, count):
        ax, ay = AVATARS[seat]
        ch = self.h * 0.08
        cw = ch / 1.4
        x = ax * self.w + (0.03 * self.w if seat == "previous" else -0.03 * self.w - cw)
        self._card_back(img, draw, x, ay * self.h - ch / 2, cw, ch)
        draw.text((x + cw / 2, ay * self.h + ch * 0.7), str(count), anchor="mm",
                  font=background.ui_font(self.rng, self.h * 0.03), fill=(255, 255, 255))

    def _timer(self, draw, seat, seconds):
        ax, ay, align = PLAY_ROWS[seat]
        r = self.h * 0.03
        x = {"centre": 0.5 * self.w, "left": 0.06 * self.w, "right": 0.94 * self.w}[align]
        y = (ay - 0.06) * self.h if seat != "dealer" else 0.37 * self.h
        draw.ellipse([x - r, y - r, x + r, y + r], outline=(60, 60, 60), width=max(2, int(r * 0.2)))
        draw.arc([x - r, y - r, x + r, y + r], -90, -90 + int(360 * seconds / 15), fill=(250, 200, 60),
                 width=max(2, int(r * 0.2)))
        draw.text((x, y), str(seconds), font=background.ui_font(self.rng, r), anchor="mm", fill=(255, 255, 255))

    def render(self, moment):
        """`moment`: hand (cards), shown {seat: cards or word}, bottom (cards), bottom_face_up,
        counts {seat: cards left}, timer (seat, seconds) or None."""
        img = self.table.copy()
        draw = ImageDraw.Draw(img)
        self._bottom(img, draw, moment["bottom"], moment["bottom_face_up"])
        for seat, count in moment["counts"].items():
            self._backs(img, draw, seat, count)
        for seat, shown in moment["shown"].items():
            if isinstance(shown, str):
                self._word(draw, seat, shown)
            elif shown:
                self._play(img, draw, seat, shown)
        if moment["timer"] is not None:
            self._timer(draw, *moment["timer"])
        if moment["hand"]:
            self._hand(img, draw, moment["hand"])
        return img
