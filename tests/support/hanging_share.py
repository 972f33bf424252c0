#!/usr/bin/python3
"""A records share that hangs: BACKING's files at MOUNTPOINT, each file
operation taking SECONDS first, as a network share that has gone away
does. Runs in the foreground until unmounted (fusermount -u, umount) or
stopped.

    hanging_share.py BACKING MOUNTPOINT SECONDS
"""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy


class HangingShare(Operations):
    def __init__(self, backing, seconds):
        self.backing = backing
        self.seconds = seconds

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip('/'))

    def _hang(self):
        time.sleep(self.seconds)

    def __call__(self, op, *args):
        # The mount's own look at its root stays quick: only the stations'
        # operations hang.
        if op not in ('init', 'destroy', 'statfs') and not (op == 'getattr' and args[0] == '/'):
            self._hang()
        try:
            return super().__call__(op, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        return {key: getattr(st, key) for key in (
            'st_atime', 'st_ctime', 'st_gid', 'st_mode', 'st_mtime', 'st_nlink', 'st_size', 'st_uid')}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in (
            'f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files', 'f_flag',
            'f_frsize', 'f_namemax')}

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    backing, mountpoint, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    FUSE(HangingShare(os.path.abspath(backing), seconds), mountpoint, foreground=True, nothreads=False)


if __name__ == '__main__':
    main()
