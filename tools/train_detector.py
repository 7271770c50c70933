#!/usr/bin/python3
"""Trains the card-corner detector on generated frames (no data on disk; a fixed seed).

    /usr/bin/python3 tools/train_detector.py --out build/detector-train [--steps N] [--seed 7]
        [--size large|small] [--resume | --init src/model/card-detector-weights.pt] [--shrunk-share 0.6]
        [--widen-stem 24,48] [--drop-blocks stage8.2,stage16.2] [--more-fonts] [--views full|packed]
        [--small-weight 3] [--real-share 0.5] [--teacher src/model/card-detector-weights.pt]
        [--fine-head]

Writes checkpoint.pt (latest) and log.txt in --out; export with tools/export_detector_models.py.
--init starts from the weights of the shipped models (a new optimiser and schedule, step 0);
--resume continues the checkpoint in --out. --widen-stem gives the --init network a wider stem
that computes the same function at the start; --drop-blocks leaves the named residual blocks of
the --init network out (a cheaper network that starts from the rest of its weights); --fine-head
gives the --init network its output map at stride 4 (detector_model.add_fine_head).
"""
import argparse
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detector_model import (SIZES, STRIDE, CardCornerNet, add_fine_head, decode_boxes,  # noqa: E402
                            deepen_stem, drop_blocks, load_weights, net_for_weights, widen_stem)
from synth.labels import NUM_CLASSES  # noqa: E402
from synth.samples import label_array, training_crops  # noqa: E402
from synth.scene import REAL_ART_SHARE, set_real_art_share  # noqa: E402

CROP = 320


class GeneratedCrops(torch.utils.data.IterableDataset):
    def __init__(self, seed, shrunk_share, split, views, real_share):
        self.seed = seed
        self.shrunk_share = shrunk_share
        self.split = split
        self.views = views
        self.real_share = real_share

    def __iter__(self):
        set_real_art_share(self.real_share)   # in each generator process
        info = torch.utils.data.get_worker_info()
        worker = info.id if info is not None else 0
        rng = np.random.default_rng([self.seed, worker])
        while True:
            for img, labels in training_crops(rng, CROP, self.split, self.shrunk_share, self.views):
                yield torch.from_numpy(img).permute(2, 0, 1).contiguous(), torch.from_numpy(label_array(labels))


def collate(batch):
    return torch.stack([b[0] for b in batch]), [b[1] for b in batch]


# Figures under this height (input pixels) are the ones read wrongly most often on the full frame.
SMALL_FIGURE_HEIGHT = 12.0


# Cells whose centre lies this near a figure's centre (in pixels, on each axis) or within a quarter
# of its size learn it. The same in pixels at either stride, so at stride 4 a figure is still
# learnt over the same part of the picture, by more cells.
MIN_CENTRE_RADIUS = 0.6 * STRIDE


def build_targets(labels, gh, gw, stride):
    """Per cell of a map at `stride`: class (-1 none, -2 ignored), box target x1, y1, x2, y2 in
    pixels, and whether the cell's figure is small (under SMALL_FIGURE_HEIGHT)."""
    cls = torch.full((gh, gw), -1, dtype=torch.long)
    box = torch.zeros((gh, gw, 4))
    small = torch.zeros((gh, gw), dtype=torch.bool)
    best = torch.full((gh, gw), 1e9)
    cy = (torch.arange(gh, dtype=torch.float32) + 0.5) * stride
    cx = (torch.arange(gw, dtype=torch.float32) + 0.5) * stride
    for c, x1, y1, x2, y2 in labels.tolist():
        if c < 0:
            inside_x = (cx >= x1 - 2) & (cx <= x2 + 2)
            inside_y = (cy >= y1 - 2) & (cy <= y2 + 2)
            m = inside_y[:, None] & inside_x[None, :] & (cls < 0)
            cls[m] = -2
            continue
        bx, by, bw, bh = (x1 + x2) / 2, (y1 + y2) / 2, x2 - x1, y2 - y1
        rx, ry = max(0.25 * bw, MIN_CENTRE_RADIUS), max(0.25 * bh, MIN_CENTRE_RADIUS)
        dx = (cx - bx).abs() / rx
        dy = (cy - by).abs() / ry
        dist = torch.maximum(dy[:, None], dx[None, :])
        m = (dist <= 1.0) & (dist < best)
        if not m.any():   # centre just outside the frame edge: take the nearest cell
            iy = min(max(int(by // stride), 0), gh - 1)
            ix = min(max(int(bx // stride), 0), gw - 1)
            m = torch.zeros_like(m)
            m[iy, ix] = True
        cls[m] = int(c)
        box[m] = torch.tensor([x1, y1, x2, y2])
        small[m] = (y2 - y1) < SMALL_FIGURE_HEIGHT
        best[m] = dist[m] if dist[m].numel() else 0
    return cls, box, small


def iou_xyxy(a, b):
    ix = (torch.minimum(a[:, 2], b[:, 2]) - torch.maximum(a[:, 0], b[:, 0])).clamp(min=0)
    iy = (torch.minimum(a[:, 3], b[:, 3]) - torch.maximum(a[:, 1], b[:, 1])).clamp(min=0)
    inter = ix * iy
    union = (a[:, 2] - a[:, 0]) * (a[:, 3] - a[:, 1]) + (b[:, 2] - b[:, 0]) * (b[:, 3] - b[:, 1]) - inter
    return inter / union.clamp(min=1e-6)


def distill_loss(raw, teacher_raw, targets):
    """The class scores of a larger trained network as soft targets, on every cell the class loss
    reads: a cheaper network learns from its scores what the hard labels alone do not say."""
    cls = torch.stack([t[0] for t in targets])
    logits = raw[:, 4:].permute(0, 2, 3, 1)
    soft = torch.sigmoid(teacher_raw[:, 4:].permute(0, 2, 3, 1))
    weight = (cls != -2).float().unsqueeze(-1)
    npos = max(1.0, float((cls >= 0).sum()))
    return (F.binary_cross_entropy_with_logits(logits, soft, reduction="none") * weight).sum() / npos


def loss_fn(raw, targets, stride, small_weight=1.0):
    """small_weight scales the class loss of the cells of small figures."""
    b, _, gh, gw = raw.shape
    cls = torch.stack([t[0] for t in targets])
    box = torch.stack([t[1] for t in targets])
    small = torch.stack([t[2] for t in targets])
    logits = raw[:, 4:].permute(0, 2, 3, 1)
    onehot = torch.zeros_like(logits)
    pos = cls >= 0
    onehot[pos] = F.one_hot(cls[pos], NUM_CLASSES).float()
    weight = ((cls != -2).float() * torch.where(small, small_weight, 1.0)).unsqueeze(-1)
    npos = max(1.0, float(pos.sum()))
    cls_loss = (F.binary_cross_entropy_with_logits(logits, onehot, reduction="none") * weight).sum() / npos
    if not pos.any():
        return cls_loss, cls_loss.detach() * 0, cls_loss.detach() * 0
    pred = decode_boxes(raw, stride).permute(0, 2, 3, 1)[pos]
    pred_xyxy = torch.cat([pred[:, :2] - pred[:, 2:] / 2, pred[:, :2] + pred[:, 2:] / 2], 1)
    tgt = box[pos]
    tw, th = (tgt[:, 2] - tgt[:, 0]).clamp(min=1), (tgt[:, 3] - tgt[:, 1]).clamp(min=1)
    tcx, tcy = (tgt[:, 0] + tgt[:, 2]) / 2, (tgt[:, 1] + tgt[:, 3]) / 2
    rel = torch.stack([(pred[:, 0] - tcx) / tw, (pred[:, 1] - tcy) / th,
                       torch.log(pred[:, 2] / tw), torch.log(pred[:, 3] / th)], 1)
    box_loss = rel.abs().sum(1).mean() * 2.0 + (1 - iou_xyxy(pred_xyxy, tgt)).mean() * 2.0
    return cls_loss + box_loss, cls_loss.detach(), box_loss.detach()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="build/detector-train")
    ap.add_argument("--steps", type=int, default=31500)
    ap.add_argument("--batch", type=int, default=24)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--workers", type=int, default=3)
    ap.add_argument("--resume", action="store_true")
    ap.add_argument("--size", choices=sorted(SIZES), default="large",
                    help="network size when training from scratch (--init and --resume keep theirs)")
    ap.add_argument("--shrunk-share", type=float, default=0.0,
                    help="share of generated frames that add a view sampled down by 0.5-0.85")
    ap.add_argument("--more-fonts", action="store_true",
                    help="also draw the faces of synth/train_fonts_more.txt")
    ap.add_argument("--views", choices=("all", "full", "packed"), default="all",
                    help="full: train on the full-frame route's input alone, four windows a frame; "
                         "packed: on the packed canvases alone")
    ap.add_argument("--small-weight", type=float, default=1.0,
                    help=f"weight of the class loss at figures under {SMALL_FIGURE_HEIGHT:g} input pixels high")
    ap.add_argument("--widen-stem", help="with --init: stem widths W0,W1 (wider than the network's)")
    ap.add_argument("--drop-blocks", help="with --init: residual blocks to leave out, e.g. stage8.2,stage16.2")
    ap.add_argument("--stem-blocks", type=int, default=0,
                    help="with --init: add this many residual blocks at stride 4, after the stem")
    ap.add_argument("--fine-head", action="store_true",
                    help="with --init: put the network's output map at stride 4")
    ap.add_argument("--init", help="network weights to start from (a checkpoint or the shipped weights)")
    ap.add_argument("--real-share", type=float, default=REAL_ART_SHARE,
                    help="share of the training frames drawn with a real card theme")
    ap.add_argument("--teacher", help="weights of a trained network whose class scores the run also learns")
    ap.add_argument("--distill-weight", type=float, default=1.0, help="weight of the --teacher loss")
    args = ap.parse_args()
    if not 0.0 <= args.real_share <= 1.0:
        ap.error("--real-share must lie between 0 and 1")
    if args.stem_blocks < 0:
        ap.error("--stem-blocks must be 0 or more")
    for option, value in (("--widen-stem", args.widen_stem), ("--drop-blocks", args.drop_blocks),
                          ("--fine-head", args.fine_head), ("--stem-blocks", args.stem_blocks)):
        if value and (args.resume or not args.init):
            ap.error(f"{option} changes the --init network; it cannot be used without --init or with --resume")
    os.makedirs(args.out, exist_ok=True)
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    start = 0
    ckpt_path = os.path.join(args.out, "checkpoint.pt")
    ckpt = torch.load(ckpt_path) if args.resume and os.path.exists(ckpt_path) else None
    if ckpt is not None:
        model = net_for_weights(ckpt["model"])
        start = ckpt["step"]
    elif args.init:
        model = net_for_weights(load_weights(args.init))
        if args.widen_stem:
            model = widen_stem(model, *(int(v) for v in args.widen_stem.split(",")))
        if args.drop_blocks:
            model = drop_blocks(model, args.drop_blocks.split(","))
        if args.fine_head:
            model = add_fine_head(model)
        if args.stem_blocks:
            model = deepen_stem(model, args.stem_blocks)
    else:
        model = CardCornerNet(**SIZES[args.size])
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=1e-4)
    if ckpt is not None:
        opt.load_state_dict(ckpt["opt"])
    teacher = None
    if args.teacher:
        teacher = net_for_weights(load_weights(args.teacher)).eval()
        if teacher.stride != model.stride:
            ap.error(f"the --teacher network's output map is at stride {teacher.stride}, "
                     f"the trained one's at {model.stride}: their scores cannot be compared cell by cell")
        for p in teacher.parameters():
            p.requires_grad_(False)
    crops = GeneratedCrops(args.seed + start, args.shrunk_share, "train_more" if args.more_fonts else "train",
                           args.views, args.real_share)
    loader = torch.utils.data.DataLoader(crops, batch_size=args.batch, num_workers=args.workers,
                                         collate_fn=collate, prefetch_factor=4)
    log = open(os.path.join(args.out, "log.txt"), "a")
    model.train()
    t0 = time.time()
    gh = gw = CROP // model.stride
    step = start
    for images, labels in loader:
        if step >= args.steps:
            break
        warm = min(1.0, (step + 1) / 300)
        lr = args.lr * warm * 0.5 * (1 + math.cos(math.pi * step / args.steps))
        for g in opt.param_groups:
            g["lr"] = lr
        x = images.float() / 255.0
        targets = [build_targets(l, gh, gw, model.stride) for l in labels]
        raw = model(x)
        loss, cls_l, box_l = loss_fn(raw, targets, model.stride, args.small_weight)
        if teacher is not None:
            with torch.no_grad():
                teacher_raw = teacher(x)
            loss = loss + args.distill_weight * distill_loss(raw, teacher_raw, targets)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 10.0)
        opt.step()
        step += 1
        if step % 25 == 0:
            line = (f"step {step} loss {loss.item():.4f} cls {cls_l.item():.4f} box {box_l.item():.4f} "
                    f"lr {lr:.5f} elapsed {time.time() - t0:.0f}s")
            print(line, flush=True)
            log.write(line + "\n")
            log.flush()
        if step % 250 == 0 or step == args.steps:
            torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "step": step}, ckpt_path + ".tmp")
            os.replace(ckpt_path + ".tmp", ckpt_path)
    torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "step": step}, ckpt_path)


if __name__ == "__main__":
    main()
