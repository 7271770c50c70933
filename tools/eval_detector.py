#!/usr/bin/python3
"""Measures the route models on a folder of PNG frames with JSON labels.

    /usr/bin/python3 tools/eval_detector.py --data build/heldout [--models src/model] [--threads 4]

For each route folder present under --data (full_fallback/, packed_320/, packed_640/; or --data is
one such folder with --route), every NAME.png is letterboxed into the route's model exactly as
the engine does (centred, black padding, bilinear when it shrinks, else nearest, RGB / 255), run
through OpenCV dnn from the bytes of the model file, and decoded as the engine decodes (score >=
0.5, class-agnostic suppression at IoU 0.1, at most 100). Detections are matched to NAME.json
labels of the same class at IoU >= 0.5. Prints per-class precision and recall, the share of
frames whose whole label set is exactly right and the median time per frame (letterbox, forward,
decoding), with the goals.
"""
import argparse
import glob
import json
import os
import sys
import time

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth.capture import letterbox  # noqa: E402
from synth.labels import CARD_LABELS  # noqa: E402

ROUTE_MODELS = {"packed_320": ("packed-320.onnx", 320, 320), "packed_640": ("packed-640.onnx", 640, 640),
                "full_fallback": ("full-fallback.onnx", 1280, 640)}
GOALS = {"packed_320": (0.99, 0.95), "packed_640": (0.99, 0.95), "full_fallback": (0.98, 0.90)}
CONF, NMS_IOU, MAX_DET, MATCH_IOU = 0.5, 0.1, 100, 0.5


def decode(out, in_w, in_h):
    """The engine's decoding: [32, N] -> (cx, cy, w, h normalised, score, class) after suppression."""
    out = out.reshape(32, -1)
    scores = out[4:]
    cls = scores.argmax(0)
    best = scores[cls, np.arange(scores.shape[1])]
    box = out[:4].astype(np.float64).copy()
    for r, size in ((0, in_w), (1, in_h), (2, in_w), (3, in_h)):
        box[r] = np.where(box[r] > 1.5, box[r] / max(size, 1), box[r])
    cx, cy, w, h = box
    valid = np.isfinite(box).all(0) & (w > 0) & (h > 0) & (best > 0) & (best >= CONF)
    idx = np.nonzero(valid)[0]
    x1, x2 = np.clip(cx - w / 2, 0, 1), np.clip(cx + w / 2, 0, 1)
    y1, y2 = np.clip(cy - h / 2, 0, 1), np.clip(cy + h / 2, 0, 1)
    order = idx[np.argsort(-best[idx], kind="stable")]
    kept = []
    for i in order:
        ok = True
        for j in kept:
            iw = max(0.0, min(x2[i], x2[j]) - max(x1[i], x1[j]))
            ih = max(0.0, min(y2[i], y2[j]) - max(y1[i], y1[j]))
            inter = iw * ih
            union = (x2[i] - x1[i]) * (y2[i] - y1[i]) + (x2[j] - x1[j]) * (y2[j] - y1[j]) - inter
            if union > 0 and inter / union > NMS_IOU:
                ok = False
                break
        if ok:
            kept.append(i)
        if len(kept) >= MAX_DET:
            break
    return [(x1[i], y1[i], x2[i], y2[i], float(best[i]), int(cls[i])) for i in kept]


def to_source(dets, geometry, src_w, src_h, in_w, in_h):
    """Boxes in input fractions -> [x1, y1, x2, y2] fractions of the source picture."""
    scale, pl, pt = geometry
    sw, sh = scale * src_w, scale * src_h
    return [((x1 * in_w - pl) / sw, (y1 * in_h - pt) / sh, (x2 * in_w - pl) / sw, (y2 * in_h - pt) / sh, s, c)
            for x1, y1, x2, y2, s, c in dets]


def iou(a, b):
    iw = max(0.0, min(a[2], b[2]) - max(a[0], b[0]))
    ih = max(0.0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = iw * ih
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def score_frame(dets, labels, stats):
    truth = [(l["x"], l["y"], l["x"] + l["w"], l["y"] + l["h"], CARD_LABELS.index(l["label"]),
              bool(l.get("ignore"))) for l in labels]
    matched = [False] * len(truth)
    errors = 0
    for d in sorted(dets, key=lambda d: -d[4]):
        best, best_iou = None, MATCH_IOU
        for k, t in enumerate(truth):
            if not matched[k] and not t[5] and t[4] == d[5]:
                v = iou(d, t)
                if v >= best_iou:
                    best, best_iou = k, v
        if best is not None:
            matched[best] = True
            stats["tp"][d[5]] += 1
            continue
        area = max(1e-12, (d[2] - d[0]) * (d[3] - d[1]))
        on_ignored = any(t[5] and max(0.0, min(d[2], t[2]) - max(d[0], t[0])) *
                         max(0.0, min(d[3], t[3]) - max(d[1], t[1])) >= 0.5 * area for t in truth)
        if not on_ignored:
            stats["fp"][d[5]] += 1
            errors += 1
    for k, t in enumerate(truth):
        if not t[5] and not matched[k]:
            stats["fn"][t[4]] += 1
            errors += 1
    return errors == 0


def evaluate(route, folder, models, threads, limit=None, verbose=True):
    name, in_w, in_h = ROUTE_MODELS[route]
    with open(os.path.join(models, name), "rb") as f:
        net = cv2.dnn.readNetFromONNX(np.frombuffer(f.read(), np.uint8))
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    cv2.setNumThreads(threads)
    stats = {k: np.zeros(len(CARD_LABELS), np.int64) for k in ("tp", "fp", "fn")}
    exact, frames, times = 0, 0, []
    over_cap = 0   # frames with more figures than the engine keeps: never exactly right
    paths = sorted(glob.glob(os.path.join(folder, "*.png")))[:limit]
    if not paths:   # an empty folder would print every goal as met
        sys.exit(f"no PNG frames in {folder}")
    for path in paths:
        rgb = cv2.cvtColor(cv2.imread(path, cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)
        with open(path[:-4] + ".json") as f:
            labels = json.load(f)
        start = time.perf_counter()
        img, geometry = letterbox(rgb, in_w, in_h)
        blob = np.ascontiguousarray(img.transpose(2, 0, 1)[None], dtype=np.float32) / np.float32(255)
        net.setInput(blob)
        out = net.forward()
        dets = decode(out, in_w, in_h)
        times.append(time.perf_counter() - start)
        dets = to_source(dets, geometry, rgb.shape[1], rgb.shape[0], in_w, in_h)
        exact += score_frame(dets, labels, stats)
        over_cap += sum(1 for l in labels if not l.get("ignore")) > MAX_DET
        frames += 1
    tp, fp, fn = stats["tp"], stats["fp"], stats["fn"]
    precision = np.where(tp + fp > 0, tp / np.maximum(tp + fp, 1), 1.0)
    recall = np.where(tp + fn > 0, tp / np.maximum(tp + fn, 1), 1.0)
    goal, exact_goal = GOALS[route]
    exact_share = exact / max(frames, 1)
    if verbose:
        print(f"== {route}: {frames} frames from {folder}, model {name}")
        print(f"{'label':>6} {'truth':>6} {'tp':>6} {'fp':>5} {'fn':>5} {'precision':>9} {'recall':>7}")
        for c, label in enumerate(CARD_LABELS):
            print(f"{label:>6} {tp[c] + fn[c]:>6} {tp[c]:>6} {fp[c]:>5} {fn[c]:>5} {precision[c]:>9.4f} {recall[c]:>7.4f}")
        ok_classes = bool((precision >= goal).all() and (recall >= goal).all())
        print(f"lowest precision {precision.min():.4f} ({CARD_LABELS[int(precision.argmin())]}), "
              f"lowest recall {recall.min():.4f} ({CARD_LABELS[int(recall.argmin())]}); goal >= {goal}: "
              f"{'met' if ok_classes else 'NOT met'}")
        print(f"frames exactly right {exact}/{frames} = {exact_share:.4f}; goal >= {exact_goal}: "
              f"{'met' if exact_share >= exact_goal else 'NOT met'}")
        if over_cap:
            print(f"{over_cap} of these frames hold more than the {MAX_DET} figures the engine keeps a frame")
        print(f"median time per frame {np.median(times) * 1000:.2f} ms ({threads} threads)")
    return precision, recall, exact_share, float(np.median(times)) if times else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default="build/heldout")
    ap.add_argument("--models", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                     "src", "model"))
    ap.add_argument("--route", choices=sorted(ROUTE_MODELS), help="--data is one folder of this route")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--limit", type=int)
    args = ap.parse_args()
    if args.route:
        evaluate(args.route, args.data, args.models, args.threads, args.limit)
        return
    found = False
    for route in ("packed_320", "packed_640", "full_fallback"):
        folder = os.path.join(args.data, route)
        if os.path.isdir(folder):
            found = True
            evaluate(route, folder, args.models, args.threads, args.limit)
    if not found:
        sys.exit(f"no route folders (packed_320, packed_640, full_fallback) in {args.data}")


if __name__ == "__main__":
    main()
