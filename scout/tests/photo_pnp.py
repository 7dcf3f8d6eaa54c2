# The camera OpenCV's solvePnP finds for image pixels of known model points: reads
# "width height focal" and then "X Y Z u v" lines on standard input; prints the camera's
# position and its forward direction, "x y z dx dy dz".
import sys

import cv2
import numpy as np

lines = [l.split() for l in sys.stdin if l.strip()]
w, h, f = int(lines[0][0]), int(lines[0][1]), float(lines[0][2])
pts = np.array([[float(v) for v in l] for l in lines[1:]], dtype=np.float64)
cx = -int((1 - w) / 2)   # the image centre, halves truncated toward zero
cy = int((h - 1) / 2)
obj = np.ascontiguousarray(pts[:, :3])
img = np.ascontiguousarray(pts[:, 3:5])
k = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]], dtype=np.float64)
ok, rvec, tvec = cv2.solvePnP(obj, img, k, None, flags=cv2.SOLVEPNP_SQPNP)
ok2, rvec, tvec = cv2.solvePnP(obj, img, k, None, rvec, tvec, True,
                               flags=cv2.SOLVEPNP_ITERATIVE)
r, _ = cv2.Rodrigues(rvec)
eye = -r.T @ tvec.ravel()
fwd = r[2]
print(" ".join(f"{v:.9f}" for v in list(eye) + list(fwd)))
