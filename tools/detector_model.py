"""Small anchor-free card-corner detector.

One output map at stride 8, or at stride 4 with the fine head; each cell predicts the centre
offset and size of one corner figure and 28 independent class probabilities. The head decodes
to the engine's [1, 32, N] layout: rows 0..3 centre x, centre y, width, height in input pixels,
rows 4..31 sigmoid class scores. The cell grid is a constant of the input size, so each route
gets its own export.
"""
import torch
import torch.nn as nn
import torch.nn.functional as F

from synth.labels import NUM_CLASSES

STRIDE = 8          # of the output map without the fine head
FINE_STRIDE = 4
SIZE_BASE = 16.0     # pixels; width = exp(t) * SIZE_BASE


def conv_bn(cin, cout, stride=1, k=3):
    return nn.Sequential(nn.Conv2d(cin, cout, k, stride, k // 2, bias=False), nn.BatchNorm2d(cout),
                         nn.ReLU(inplace=True))


class Residual(nn.Module):
    def __init__(self, ch):
        super().__init__()
        self.conv1 = conv_bn(ch, ch)
        self.conv2 = nn.Sequential(nn.Conv2d(ch, ch, 3, 1, 1, bias=False), nn.BatchNorm2d(ch))

    def forward(self, x):
        return F.relu(x + self.conv2(self.conv1(x)))


# Network sizes train_detector.py can build; the shipped models are "large". Exported weights
# carry their size in their tensor shapes, so loading needs no name.
SIZES = {
    "small": {"widths": (16, 24, 48, 80, 112), "head": 48, "blocks": 1},
    "large": {"widths": (16, 32, 56, 112, 160), "head": 48, "blocks": 2},
}


def fine_view(cin, cout):
    """3x3 view of the stride-4 stem added to the upsampled stride-8 features. No ReLU of its own:
    it is zeroed at the start (see add_fine_head), and a ReLU at zero passes no gradient."""
    return nn.Sequential(nn.Conv2d(cin, cout, 3, 1, 1, bias=False), nn.BatchNorm2d(cout))


def stage(cin, cout, blocks):
    return nn.Sequential(conv_bn(cin, cout, 2), *[Residual(cout) for _ in range(blocks)])


class CardCornerNet(nn.Module):
    def __init__(self, widths=SIZES["small"]["widths"], head=SIZES["small"]["head"],
                 blocks=SIZES["small"]["blocks"], fine_head=False, stem_blocks=0):
        """`blocks` is the residual blocks of every stage, or one count per stage (8, 16, 32);
        `fine_head` puts the output map at stride 4 (see add_fine_head); `stem_blocks` adds
        residual blocks at stride 4 (see deepen_stem)."""
        super().__init__()
        w0, w1, w2, w3, w4 = widths
        b8, b16, b32 = (blocks,) * 3 if isinstance(blocks, int) else blocks
        self.stem = nn.Sequential(conv_bn(3, w0, 2), conv_bn(w0, w1, 2),          # stride 4
                                  *[Residual(w1) for _ in range(stem_blocks)])
        self.stage8 = stage(w1, w2, b8)                                            # stride 8
        self.stage16 = stage(w2, w3, b16)                                          # stride 16
        self.stage32 = stage(w3, w4, b32)                                          # stride 32
        self.lat32 = conv_bn(w4, w3, k=1)
        self.fuse16 = conv_bn(w3, head)
        self.lat8 = conv_bn(w2, head, k=1)
        self.fuse8 = nn.Sequential(conv_bn(head, head), conv_bn(head, head))
        self.lat4 = fine_view(w1, head) if fine_head else None
        self.out = nn.Conv2d(head, 4 + NUM_CLASSES, 1)
        nn.init.constant_(self.out.bias[4:], -4.6)   # start with p = 0.01 everywhere
        nn.init.zeros_(self.out.bias[:4])
        self.grid = None

    @property
    def stride(self):
        return FINE_STRIDE if self.lat4 is not None else STRIDE

    def raw(self, x):
        """Unactivated head map [B, 32, H/stride, W/stride]: dx, dy, log w, log h, class logits."""
        c4 = self.stem(x)
        c8 = self.stage8(c4)
        c16 = self.stage16(c8)
        c32 = self.stage32(c16)
        p16 = c16 + F.interpolate(self.lat32(c32), scale_factor=2.0, mode="nearest")
        p8 = self.lat8(c8) + F.interpolate(self.fuse16(p16), scale_factor=2.0, mode="nearest")
        features = self.fuse8(p8)
        if self.lat4 is not None:
            features = F.relu(F.interpolate(features, scale_factor=2.0, mode="nearest") + self.lat4(c4))
        return self.out(features)

    def forward(self, x):
        return self.raw(x)


def decode_boxes(raw, stride=STRIDE):
    """Centre and size in input pixels from the raw map of a network with `stride`; [B, 4, H, W]."""
    b, _, h, w = raw.shape
    ys = torch.arange(h, dtype=raw.dtype, device=raw.device).view(1, h, 1).expand(1, h, w)
    xs = torch.arange(w, dtype=raw.dtype, device=raw.device).view(1, 1, w).expand(1, h, w)
    cx = (xs + 0.5 + raw[:, 0]) * stride
    cy = (ys + 0.5 + raw[:, 1]) * stride
    bw = torch.exp(raw[:, 2].clamp(-6, 6)) * SIZE_BASE
    bh = torch.exp(raw[:, 3].clamp(-6, 6)) * SIZE_BASE
    return torch.stack([cx, cy, bw, bh], 1)


def size_of_weights(state):
    """The constructor arguments that match a saved state, read from its tensor shapes."""
    def width(key):
        return int(state[key].shape[0])
    widths = tuple(width(k) for k in ("stem.0.0.weight", "stem.1.0.weight", "stage8.0.0.weight",
                                      "stage16.0.0.weight", "stage32.0.0.weight"))
    blocks = tuple(len({k.split(".")[1] for k in state if k.startswith(name + ".")}) - 1
                   for name in ("stage8", "stage16", "stage32"))
    stem_layers = len({k.split(".")[1] for k in state if k.startswith("stem.")})
    return {"widths": widths, "head": width("fuse16.0.weight"), "blocks": blocks,
            "fine_head": "lat4.0.weight" in state, "stem_blocks": stem_layers - 2}


def net_for_weights(state):
    net = CardCornerNet(**size_of_weights(state))
    net.load_state_dict(state)
    return net


def load_weights(path):
    """The network's state in full precision, from a training checkpoint or the half-precision
    weights kept beside the shipped models."""
    state = torch.load(path, map_location="cpu")["model"]
    return {k: (v.float() if v.is_floating_point() else v) for k, v in state.items()}


def _widen_output(conv, bn, width):
    """conv + BN giving `width` channels: the old filters kept, new ones freshly initialised."""
    grown = nn.Conv2d(conv.in_channels, width, conv.kernel_size, conv.stride, conv.padding, bias=False)
    grown_bn = nn.BatchNorm2d(width)
    with torch.no_grad():
        grown.weight[: conv.out_channels] = conv.weight
        for name in ("weight", "bias", "running_mean", "running_var"):
            getattr(grown_bn, name)[: bn.num_features] = getattr(bn, name)
    return grown, grown_bn


def _widen_input(conv, width):
    """conv reading `width` channels; the added inputs get zero weights, so the output is unchanged."""
    grown = nn.Conv2d(width, conv.out_channels, conv.kernel_size, conv.stride, conv.padding, bias=False)
    with torch.no_grad():
        grown.weight.zero_()
        grown.weight[:, : conv.in_channels] = conv.weight
    return grown


def widen_stem(net, w0, w1):
    """The same function with a wider stride-2 and stride-4 stem (w0, w1 channels): the first
    layers are where a figure of 7-10 pixels still has its strokes, and they are cheap to widen.
    The added channels start with zero weight into the next layer and learn from there."""
    if len(net.stem) > 2:
        raise ValueError("the stem has residual blocks; widen it before adding them")
    first, second, after = net.stem[0], net.stem[1], net.stage8[0]
    if w0 < first[0].out_channels or w1 < second[0].out_channels:
        raise ValueError(f"stem widths {w0},{w1} are narrower than the network's "
                         f"{first[0].out_channels},{second[0].out_channels}")
    first[0], first[1] = _widen_output(first[0], first[1], w0)
    second[0] = _widen_input(second[0], w0)
    second[0], second[1] = _widen_output(second[0], second[1], w1)
    after[0] = _widen_input(after[0], w1)
    return net


def deepen_stem(net, count):
    """The same function with `count` more residual blocks at stride 4, after the stem. The stem
    takes a figure of 7 to 9 pixels to stride 4 in two single convolutions, so the strokes that
    tell a 6 from an 8 are combined by one layer before the stride-8 stage merges each figure into
    a cell or two. Each added block's last batch-norm scale starts at zero, so the block adds
    nothing until it learns; its input is a ReLU output, never negative, and passes unchanged."""
    if count < 1:
        raise ValueError(f"add at least one stem block, not {count}")
    width = net.stem[1][0].out_channels
    for _ in range(count):
        block = Residual(width)
        nn.init.zeros_(block.conv2[1].weight)
        net.stem.add_module(str(len(net.stem)), block)
    return net


def drop_blocks(net, names):
    """The network without the named residual blocks (e.g. "stage8.2"): each block adds its
    output to its input, so without it the stage passes its input on, and a short fine-tune
    from the rest of the weights recovers what it did. The stride-8 and stride-16 blocks cost
    most of the time on the full-frame route."""
    for name in names:
        stage_name, index = name.split(".")
        stage_seq = getattr(net, stage_name)
        index = int(index)
        if index < 1 or index >= len(stage_seq) or not isinstance(stage_seq[index], Residual):
            raise ValueError(f"{name} is not a residual block of the network")
    for name in sorted(names, key=lambda n: -int(n.split(".")[1])):
        stage_name, index = name.split(".")
        stage_seq = getattr(net, stage_name)
        del stage_seq[int(index)]
    return net


def add_fine_head(net):
    """The output map at stride 4: the stride-8 features, each read by the four cells under it,
    plus a 3x3 view of the stride-4 stem, where a figure 7 to 9 pixels high still has its strokes
    (at stride 8 it is one cell, and a 6 and an 8 look alike). The view's batch-norm scale starts
    at zero and the stride-8 features are never negative, so the class scores start as the
    stride-8 network's; the centre offsets, read in units of the stride, have to be learnt again."""
    if net.lat4 is not None:
        raise ValueError("the network already has the fine head")
    w1, head = net.stem[1][0].out_channels, net.out.in_channels
    net.lat4 = fine_view(w1, head)
    nn.init.zeros_(net.lat4[1].weight)
    return net
